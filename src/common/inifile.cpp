#include "common/inifile.h"

#include "common/safefile.h"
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

void IniFile::changed() {
    static std::atomic<quint64> counter{0};
    revision_ = ++counter;
}

IniFile::IniFile(const QString& fileName) : file_(fileName) { reload(); }

QString IniFile::decode(const QByteArray& raw) {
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

void IniFile::reload() {
    changed();
    sections_.clear();
    QFile f(file_);
    if (!f.open(QIODevice::ReadOnly)) return;
    const QString text = decode(f.readAll());
    Section* cur = nullptr;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(QLatin1Char(';'))) continue;
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            cur = &ensure(t.mid(1, t.size() - 2).trimmed());
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || !cur) continue;
        const QString key = line.left(eq).trimmed();
        // "password = wqte" means "wqte": blanks around the equals sign are layout.
        const QString value = line.mid(eq + 1).trimmed();
        bool replaced = false;
        for (Entry& e : cur->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0) { e.value = value; replaced = true; break; }
        if (!replaced) cur->entries.push_back({key, value});
    }
}

void IniFile::save() const {
    QString out;
    for (const Section& s : sections_) {
        out += QLatin1Char('[') + s.name + QStringLiteral("]\r\n");
        for (const Entry& e : s.entries) out += e.key + QLatin1Char('=') + e.value + QStringLiteral("\r\n");
        out += QStringLiteral("\r\n");
    }
    QDir().mkpath(QFileInfo(file_).absolutePath());
    // A full disk must not leave a short or empty settings file: the new
    // content replaces the file only once it is completely on the disk.
    writeFileSafely(file_, out.toUtf8());
}

const IniFile::Section* IniFile::find(const QString& section) const {
    for (const Section& s : sections_)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0) return &s;
    return nullptr;
}

IniFile::Section& IniFile::ensure(const QString& section) {
    for (Section& s : sections_)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0) return s;
    sections_.push_back({section, {}});
    return sections_.back();
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const {
    if (const Section* s = find(section))
        for (const Entry& e : s->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0) return e.value;
    return def;
}

bool IniFile::valueExists(const QString& section, const QString& key) const {
    if (const Section* s = find(section))
        for (const Entry& e : s->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0) return true;
    return false;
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

bool IniFile::sectionExists(const QString& section) const { return find(section) != nullptr; }

QStringList IniFile::sections() const {
    QStringList r;
    for (const Section& s : sections_) r << s.name;
    return r;
}

QStringList IniFile::keys(const QString& section) const {
    QStringList r;
    if (const Section* s = find(section))
        for (const Entry& e : s->entries) r << e.key;
    return r;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    changed();
    QString v = value;
    v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    Section& s = ensure(section);
    bool done = false;
    for (Entry& e : s.entries)
        if (e.key.compare(key, Qt::CaseInsensitive) == 0) { e.value = v; done = true; break; }
    if (!done) s.entries.push_back({key, v});
    save();
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value) {
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::deleteKey(const QString& section, const QString& key) {
    changed();
    for (Section& s : sections_)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0) {
            for (int i = 0; i < s.entries.size(); ++i)
                if (s.entries[i].key.compare(key, Qt::CaseInsensitive) == 0) { s.entries.remove(i); break; }
        }
    save();
}

void IniFile::eraseSection(const QString& section) {
    changed();
    for (int i = 0; i < sections_.size(); ++i)
        if (sections_[i].name.compare(section, Qt::CaseInsensitive) == 0) { sections_.remove(i); break; }
    save();
}

}  // namespace xm
