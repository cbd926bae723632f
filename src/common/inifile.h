#pragma once
// The settings file: [section] and key=value lines, UTF-8 without BOM, keys and
// sections matched ignoring letter case, every write saved at once (or, inside
// an IniFile::Batch, all of them in one write). A file saved as UTF-16 with a
// byte-order mark is read too and written back as UTF-8. A file that exists
// but cannot be read is never replaced.
#include <QHash>
#include <QString>
#include <functional>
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

    // Where the kindergarten's shared settings are kept instead of the file
    // (the database, services/settings.h): isShared names them, load reads
    // their text, store saves it, given the keys changed since the last store
    // (as "section\nkey"; a key no longer held was deleted); store throws on
    // failure, and the settings held are then read back from both places.
    struct SharedStore {
        std::function<bool(const QString& section, const QString& key)> isShared;
        std::function<QByteArray()> load;
        std::function<void(const QByteArray& text, const QStringList& changed)> store;
    };
    // From now on the shared settings are read from and written to store; the
    // file's own copies of them are passed over and left out of its next save.
    // Reads the store's text now.
    void keepSharedIn(SharedStore store);
    bool keepsShared() const { return bool(store_.isShared); }
    // Reads the shared settings again from the store (another program changed them).
    void reloadShared();
    // The shared settings as the store holds them (empty when not kept apart).
    QByteArray sharedBytes() const { return shared_.toBytes(); }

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
    // Sections in their order, found by folded name.
    struct Sections {
        QVector<Section> list;
        QHash<QString, int> index;  // folded name -> position in list
        const Section* find(const QString& section) const;
        Section& ensure(const QString& section);
        void erase(const QString& section);
        void clear() { list.clear(); index.clear(); }
        void parseText(const QString& text);
        QByteArray toBytes() const;
    };
    bool isShared(const QString& section, const QString& key) const {
        return store_.isShared && store_.isShared(section, key);
    }
    const Sections& partOf(const QString& section, const QString& key) const {
        return isShared(section, key) ? shared_ : sections_;
    }
    void dropSharedFromFile();
    void changed();
    void written();  // saves now, or marks the batch as having something to save
    void sharedWritten(const QString& section, const QString& key);
    void storeShared();
    QString file_;
    Sections sections_;
    Sections shared_;
    SharedStore store_;
    QStringList sharedChanged_;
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
