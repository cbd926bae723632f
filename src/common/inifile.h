#pragma once
// The settings file: [section] and key=value lines, UTF-8 without BOM, keys and
// sections matched ignoring letter case, every write saved at once.
#include <QString>
#include <QStringList>
#include <QVector>

namespace xm {

class IniFile {
public:
    explicit IniFile(const QString& fileName);
    QString fileName() const { return file_; }

    QString readString(const QString& section, const QString& key, const QString& def = {}) const;
    int readInteger(const QString& section, const QString& key, int def = 0) const;
    bool readBool(const QString& section, const QString& key, bool def = false) const;
    bool valueExists(const QString& section, const QString& key) const;
    bool sectionExists(const QString& section) const;
    QStringList sections() const;
    QStringList keys(const QString& section) const;

    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);
    void deleteKey(const QString& section, const QString& key);
    void eraseSection(const QString& section);

    // Reads the file again (after it was replaced on disk).
    void reload();
    // Throws FileError (a std::runtime_error, common/safefile.h) when the file
    // cannot be written completely; the file on disk then stays as it was.
    void save() const;

    // Changes whenever the settings held change (a write, a deletion, a
    // reload); never the same for two states of any settings file of the
    // process, so a value worked out from them can be kept until it changes.
    quint64 revision() const { return revision_; }

    // Parses the raw bytes of a settings file (UTF-8; a legacy GBK file is also read).
    static QString decode(const QByteArray& bytes);

private:
    struct Entry { QString key, value; };
    struct Section { QString name; QVector<Entry> entries; };
    const Section* find(const QString& section) const;
    Section& ensure(const QString& section);
    void changed();
    QString file_;
    QVector<Section> sections_;
    quint64 revision_ = 0;
};

// Finds rel below dir matching each path element ignoring letter case, so that
// "config/config.ini" and "Config/Config.ini" reach the one file. When nothing
// matches, the name is built from rel as given.
QString resolvePathCI(const QString& dir, const QString& rel);

}  // namespace xm
