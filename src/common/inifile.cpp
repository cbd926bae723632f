#include "common/inifile.h"

#include "common/safefile.h"
#include "common/groupfolder.h"
#include <atomic>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <stdexcept>

namespace xm {

QString resolvePathCI(const QString& dir, const QString& rel) {
    QString cur = dir;
    const QStringList parts = QString(rel).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        QDir d(cur);
        QString found = part;
        if (!QFileInfo::exists(d.filePath(part))) {
            const QStringList entries = d.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            for (const QString& e : entries)
                if (e.compare(part, Qt::CaseInsensitive) == 0) { found = e; break; }
        }
        cur = d.filePath(found);
    }
    return cur;
}

namespace {
QString folded(const QString& s) { return s.toCaseFolded(); }
}  // namespace

void IniFile::changed() {
    static std::atomic<quint64> counter{0};
    revision_ = ++counter;
}

IniFile::IniFile(const QString& fileName) : file_(fileName) { reload(); }

QString IniFile::decode(const QByteArray& raw) {
    // Notepad's "Unicode" and "Unicode big endian" carry a byte-order mark.
    if (raw.startsWith("\xFF\xFE") || raw.startsWith("\xFE\xFF")) {
        auto utf16 = QStringDecoder(raw.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                                    QStringDecoder::Flag::Stateless);
        return utf16.decode(raw.mid(2));
    }
    QByteArray bytes = raw;
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.mid(3);
    auto utf8 = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        QStringDecoder gbk("GB18030");
        if (gbk.isValid()) text = gbk.decode(bytes);
    }
    return text;
}

const IniFile::Entry* IniFile::Section::find(const QString& key) const {
    const auto it = index.constFind(folded(key));
    return it == index.constEnd() ? nullptr : &entries[*it];
}

void IniFile::Section::set(const QString& key, const QString& value) {
    const QString k = folded(key);
    const auto it = index.constFind(k);
    if (it != index.constEnd()) {
        entries[*it].value = value;
        return;
    }
    index.insert(k, int(entries.size()));
    entries.push_back({key, value});
}

void IniFile::Section::remove(const QString& key) {
    const auto it = index.constFind(folded(key));
    if (it == index.constEnd()) return;
    entries.remove(*it);
    index.clear();
    for (int i = 0; i < entries.size(); ++i) index.insert(folded(entries[i].key), i);
}

const IniFile::Section* IniFile::Sections::find(const QString& section) const {
    const auto it = index.constFind(folded(section));
    return it == index.constEnd() ? nullptr : &list[*it];
}

IniFile::Section& IniFile::Sections::ensure(const QString& section) {
    const QString k = folded(section);
    const auto it = index.constFind(k);
    if (it != index.constEnd()) return list[*it];
    index.insert(k, int(list.size()));
    list.push_back({section, {}, {}});
    return list.back();
}

void IniFile::Sections::erase(const QString& section) {
    const auto it = index.constFind(folded(section));
    if (it == index.constEnd()) return;
    list.remove(*it);
    index.clear();
    for (int i = 0; i < list.size(); ++i) index.insert(folded(list[i].name), i);
}

void IniFile::Sections::parseText(const QString& text) {
    clear();
    int cur = -1;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        const QStringView t = line.trimmed();
        if (t.isEmpty() || t.startsWith(QLatin1Char(';'))) continue;
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            const QString name = t.mid(1, t.size() - 2).trimmed().toString();
            ensure(name);
            cur = index.value(folded(name));
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || cur < 0) continue;
        // "password = wqte" means "wqte": blanks around the equals sign are layout.
        list[cur].set(line.left(eq).trimmed().toString(), line.mid(eq + 1).trimmed().toString());
    }
}

QByteArray IniFile::Sections::toBytes() const {
    QString out;
    for (const Section& s : list) {
        out += QLatin1Char('[') + s.name + QStringLiteral("]\r\n");
        for (const Entry& e : s.entries) out += e.key + QLatin1Char('=') + e.value + QStringLiteral("\r\n");
        out += QStringLiteral("\r\n");
    }
    return out.toUtf8();
}

void IniFile::dropSharedFromFile() {
    if (!store_.isShared) return;
    QStringList emptied;
    for (Section& s : sections_.list) {
        bool dropped = false;
        for (const Entry& e : QVector<Entry>(s.entries))
            if (isShared(s.name, e.key)) {
                s.remove(e.key);
                dropped = true;
            }
        if (dropped && s.entries.isEmpty()) emptied << s.name;
    }
    for (const QString& name : emptied) sections_.erase(name);
}

void IniFile::keepSharedIn(SharedStore store) {
    changed();
    store_ = std::move(store);
    sharedChanged_.clear();
    dropSharedFromFile();
    reloadShared();
}

void IniFile::reloadShared() {
    if (!store_.load) return;
    changed();
    shared_.parseText(decode(store_.load()));
    sharedChanged_.clear();
}

void IniFile::sharedWritten(const QString& section, const QString& key) {
    const QString name = section + QLatin1Char('\n') + key;
    if (!sharedChanged_.contains(name)) sharedChanged_ << name;
    if (batchDepth_ == 0) storeShared();
}

void IniFile::storeShared() {
    if (sharedChanged_.isEmpty() || !store_.store) return;
    const QStringList changes = sharedChanged_;
    try {
        store_.store(shared_.toBytes(), changes);
    } catch (...) {
        reloadShared();
        throw;
    }
    sharedChanged_.clear();
}

void IniFile::parse(const QByteArray& bytes) {
    changed();
    readError_.clear();
    sections_.parseText(decode(bytes));
    dropSharedFromFile();
}

void IniFile::reload() {
    changed();
    sections_.clear();
    readError_.clear();
    reloadShared();
    QFile f(file_);
    if (!f.exists()) return;
    if (!f.open(QIODevice::ReadOnly)) {
        readError_ = f.errorString();
        return;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        readError_ = f.errorString();
        return;
    }
    const QString text = decode(bytes);
    // NUL characters: UTF-16 without a byte-order mark, or no text at all;
    // other control characters (or bytes that are no character in any of
    // the encodings read): not a text file.
    if (text.contains(QChar(0))) {
        readError_ = QStringLiteral("不是文本文件，或者是没有字节顺序标记的UTF-16文件");
        return;
    }
    for (QChar c : text)
        if ((c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\r') && c != QLatin1Char('\n') &&
             c.unicode() != 0x1A /* the end mark of old DOS editors */) ||
            c.unicode() == 0x7F || c == QChar::ReplacementCharacter) {
            readError_ = QStringLiteral("不是文本文件");
            return;
        }
    sections_.parseText(text);
    dropSharedFromFile();
}

QByteArray IniFile::toBytes() const { return sections_.toBytes(); }

void IniFile::save() const {
    if (!readable())
        throw FileError(QStringLiteral("设置文件“%1”无法读取（%2），为了不丢失其中的设置，没有改写它。")
                            .arg(QDir::toNativeSeparators(file_), readError_));
    makeFolders(QFileInfo(file_).absolutePath());
    // A full disk must not leave a short or empty settings file: the new
    // content replaces the file only once it is completely on the disk.
    writeFileSafely(file_, toBytes());
}

void IniFile::written() {
    if (batchDepth_ > 0) batchDirty_ = true;
    else save();
}


IniFile::Batch::Batch(IniFile& ini) : ini_(ini) { ++ini_.batchDepth_; }

IniFile::Batch::~Batch() {
    if (done_) return;
    if (--ini_.batchDepth_ == 0 && (ini_.batchDirty_ || !ini_.sharedChanged_.isEmpty())) {
        ini_.batchDirty_ = false;
        ini_.reload();  // nothing was saved: the settings held are again those on disk
    }
}

void IniFile::Batch::commit() {
    if (done_) return;
    done_ = true;
    if (--ini_.batchDepth_ > 0) return;  // the outer batch saves
    if (!ini_.batchDirty_ && ini_.sharedChanged_.isEmpty()) return;
    const bool fileChanged = ini_.batchDirty_;
    ini_.batchDirty_ = false;
    try {
        if (fileChanged) ini_.save();
        ini_.storeShared();
    } catch (...) {
        ini_.reload();
        throw;
    }
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const {
    if (const Section* s = partOf(section, key).find(section))
        if (const Entry* e = s->find(key)) return e->value;
    return def;
}

bool IniFile::valueExists(const QString& section, const QString& key) const {
    const Section* s = partOf(section, key).find(section);
    return s && s->find(key);
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const {
    const QString v = readString(section, key, QString()).trimmed();
    bool ok = false;
    int n = v.toInt(&ok);
    if (!ok && v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) n = v.mid(2).toInt(&ok, 16);
    return ok ? n : def;
}

bool IniFile::readBool(const QString& section, const QString& key, bool def) const {
    return readInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::sectionExists(const QString& section) const {
    return sections_.find(section) != nullptr || shared_.find(section) != nullptr;
}

QStringList IniFile::sections() const {
    QStringList r;
    for (const Section& s : sections_.list) r << s.name;
    for (const Section& s : shared_.list)
        if (!sections_.find(s.name)) r << s.name;
    return r;
}

QStringList IniFile::keys(const QString& section) const {
    QStringList r;
    if (const Section* s = sections_.find(section))
        for (const Entry& e : s->entries) r << e.key;
    if (const Section* s = shared_.find(section))
        for (const Entry& e : s->entries) r << e.key;
    return r;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    changed();
    QString v = value;
    v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (isShared(section, key)) {
        shared_.ensure(section).set(key, v);
        sharedWritten(section, key);
        return;
    }
    sections_.ensure(section).set(key, v);
    written();
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value) {
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::deleteKey(const QString& section, const QString& key) {
    changed();
    if (isShared(section, key)) {
        const Section* s = shared_.find(section);
        if (!s || !s->find(key)) return;
        shared_.ensure(section).remove(key);
        sharedWritten(section, key);
        return;
    }
    if (const Section* s = sections_.find(section); s && s->find(key)) sections_.ensure(section).remove(key);
    written();
}

void IniFile::eraseSection(const QString& section) {
    changed();
    if (const Section* s = shared_.find(section)) {
        const QStringList keys = [&] {
            QStringList k;
            for (const Entry& e : s->entries) k << e.key;
            return k;
        }();
        shared_.erase(section);
        for (const QString& k : keys) sharedWritten(section, k);
    }
    sections_.erase(section);
    written();
}

}  // namespace xm
