#pragma once
// The settings file: [section] and key=value lines, UTF-8 without BOM, keys and
// sections matched ignoring letter case, every write saved at once (or, inside
// an IniFile::Batch, all of them in one write). A file saved as UTF-16 with a
// byte-order mark is read too and written back as UTF-8. A file that exists
// but cannot be read is never replaced.
#include <QHash>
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
    // cannot be written completely, or when it exists but could not be read
    // (it would lose every setting it holds); the file on disk then stays as it was.
    void save() const;
    // False when the file exists but could not be read (no permission, not
    // text); readError() tells why. Such a file is never written over.
    bool readable() const { return readError_.isEmpty(); }
    QString readError() const { return readError_; }

    // Parses the text of a settings file in place of the file's content
    // (the file name is kept for a later save).
    void parse(const QByteArray& bytes);
    // The content as save() writes it.
    QByteArray toBytes() const;

    // Writes made while a Batch is alive are saved together by commit(), in
    // one safe write; a Batch left without commit saves nothing and reads the
    // file back, so the settings held are again those on disk.
    class Batch {
    public:
        explicit Batch(IniFile& ini);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        void commit();  // throws FileError as save() does

    private:
        IniFile& ini_;
        bool done_ = false;
    };

    // Changes whenever the settings held change (a write, a deletion, a
    // reload); never the same for two states of any settings file of the
    // process, so a value worked out from them can be kept until it changes.
    quint64 revision() const { return revision_; }

    // Parses the raw bytes of a settings file (UTF-8; UTF-16 LE or BE with a
    // byte-order mark; a legacy GBK file is also read).
    static QString decode(const QByteArray& bytes);

private:
    struct Entry { QString key, value; };
    struct Section {
        QString name;
        QVector<Entry> entries;
        QHash<QString, int> index;  // folded key -> position in entries
        const Entry* find(const QString& key) const;
        void set(const QString& key, const QString& value);
        void remove(const QString& key);
    };
    const Section* find(const QString& section) const;
    Section& ensure(const QString& section);
    void changed();
    void written();  // saves now, or marks the batch as having something to save
    void parseText(const QString& text);
    QString file_;
    QVector<Section> sections_;
    QHash<QString, int> sectionIndex_;  // folded name -> position in sections_
    QString readError_;
    quint64 revision_ = 0;
    int batchDepth_ = 0;
    bool batchDirty_ = false;
};

// Finds rel below dir matching each path element ignoring letter case, so that
// "config/config.ini" and "Config/Config.ini" reach the one file. When nothing
// matches, the name is built from rel as given.
QString resolvePathCI(const QString& dir, const QString& rel);

}  // namespace xm
