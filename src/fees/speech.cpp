#include "fees/speech.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>


namespace xm {

namespace {


// Plays clip files one at a time on one media player, waiting for each to end.
// Lives in the thread that uses it (it runs its own event loop while a clip plays).
class ClipPlayer {
public:
    explicit ClipPlayer(std::function<bool()> cancelled = {}) : cancelled_(std::move(cancelled)) {}

    // False when the clip could not be played (no file, no application
    // object, no usable sound output, cut short).
    bool play(const QString& file) {
        if (file.isEmpty() || !QCoreApplication::instance()) return false;
        if (isCancelled()) return false;
        if (!player_) {
            player_ = std::make_unique<QMediaPlayer>();
            output_ = std::make_unique<QAudioOutput>();
            player_->setAudioOutput(output_.get());
        }
        QMediaPlayer* p = player_.get();
        QEventLoop loop;
        bool done = false;
        bool ok = false;
        auto finish = [&](bool result) {
            if (done) return;
            done = true;
            ok = result;
            loop.quit();
        };
        QList<QMetaObject::Connection> links;
        links << QObject::connect(p, &QMediaPlayer::mediaStatusChanged, &loop, [&](QMediaPlayer::MediaStatus s) {
            if (s == QMediaPlayer::EndOfMedia) finish(true);
            else if (s == QMediaPlayer::InvalidMedia) finish(false);
        });
        links << QObject::connect(p, &QMediaPlayer::errorOccurred, &loop,
                                  [&](QMediaPlayer::Error e, const QString&) {
                                      if (e != QMediaPlayer::NoError) finish(false);
                                  });
        // Never wait longer than the clip could last (16-bit mono at 22 050 Hz)
        // plus a margin, whatever the sound output does.
        const qint64 bytes = QFileInfo(file).size();
        const int limitMs = int(std::clamp<qint64>(bytes * 1000 / (22050 * 2) + 2000, 2000, 20000));
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, [&] { finish(false); });
        guard.start(limitMs);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (isCancelled()) finish(false);
        });
        poll.start(50);

        const QUrl url = QUrl::fromLocalFile(file);
        if (p->source() != url) p->setSource(url);
        if (!done) p->play();
        if (!done) loop.exec();
        for (const auto& l : links) QObject::disconnect(l);
        p->stop();
        return ok;
    }

private:
    bool isCancelled() const { return cancelled_ && cancelled_(); }

    std::function<bool()> cancelled_;
    std::unique_ptr<QMediaPlayer> player_;
    std::unique_ptr<QAudioOutput> output_;
};

// The one background speaking thread, with the one media player and sound
// output of the program: takes announcements from a queue and plays their
// clips one after the other. Stopping an announcement cuts it short but keeps
// the thread and its player; they end with the program.
class Speaker : public QThread {
public:
    void enqueue(ProgramFolders folder, QStringList clips, ClipObserver observer = {}) {
        {
            std::lock_guard<std::mutex> lock(m_);
            jobs_.push_back({generation_, std::move(folder), std::move(clips), std::move(observer)});
        }
        cv_.notify_all();
    }

    bool waitIdle(int timeoutMs) {
        std::unique_lock<std::mutex> lock(m_);
        return idle_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return (jobs_.empty() && !busy_) || quit_.load(); });
    }

    // Drops the queued announcements and cuts the one being spoken short;
    // returns once the thread is idle again (or timeoutMs passed).
    void cancelAll(int timeoutMs) {
        {
            std::lock_guard<std::mutex> lock(m_);
            ++generation_;
            jobs_.clear();
        }
        cv_.notify_all();
        waitIdle(timeoutMs);
    }

    // Ends the thread (the program ends).
    void requestQuit() {
        {
            std::lock_guard<std::mutex> lock(m_);
            quit_ = true;
            ++generation_;
            jobs_.clear();
        }
        cv_.notify_all();
        idle_.notify_all();
    }

protected:
    void run() override {
        quint64 current = 0;
        ClipPlayer player([&] { return quit_.load() || generation_.load() != current; });
        for (;;) {
            QStringList clips;
            ProgramFolders folder;
            ClipObserver observer;
            {
                std::unique_lock<std::mutex> lock(m_);
                cv_.wait(lock, [&] { return quit_.load() || !jobs_.empty(); });
                if (quit_) break;
                current = jobs_.front().generation;
                clips = std::move(jobs_.front().clips);
                folder = std::move(jobs_.front().folder);
                observer = std::move(jobs_.front().observer);
                jobs_.pop_front();
                busy_ = true;
            }
            for (const QString& clip : clips) {
                if (quit_ || generation_.load() != current) break;
                const bool played = player.play(clipFile(folder, clip));
                // A stopped announcement tells nobody of the clip it was cut
                // in: whoever listened may be gone once the stop returned.
                if (quit_ || generation_.load() != current) break;
                if (observer) observer(clip, played);
            }
            {
                std::lock_guard<std::mutex> lock(m_);
                busy_ = false;
            }
            idle_.notify_all();
        }
        std::lock_guard<std::mutex> lock(m_);
        busy_ = false;
        idle_.notify_all();
    }

private:
    struct Job {
        quint64 generation;
        ProgramFolders folder;  // the program's files, with its sounds/
        QStringList clips;
        ClipObserver observer;  // told of each clip once it has finished
    };
    std::mutex m_;
    std::condition_variable cv_, idle_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    std::atomic_bool quit_{false};
    std::atomic<quint64> generation_{1};
};

std::mutex g_speakerMutex;
Speaker* g_speaker = nullptr;

// At the end of the program (or of its application object).
void shutdownSpeaker() {
    Speaker* s = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_speakerMutex);
        s = g_speaker;
        g_speaker = nullptr;
    }
    if (!s) return;
    s->requestQuit();
    // The clip being played notices the stop within a few dozen milliseconds;
    // a thread that does not end in time is left behind rather than destroyed
    // while it runs.
    if (s->wait(5000)) delete s;
}

Speaker* speaker() {
    std::lock_guard<std::mutex> lock(g_speakerMutex);
    if (!g_speaker) {
        if (!QCoreApplication::instance()) return nullptr;
        static bool cleanupRegistered = false;
        if (!cleanupRegistered) {
            cleanupRegistered = true;
            std::atexit(shutdownSpeaker);
        }
        // Once per application object: the thread ends with it.
        qAddPostRoutine(shutdownSpeaker);
        g_speaker = new Speaker;
        g_speaker->start();
    }
    return g_speaker;
}

}  // namespace

// ---------------------------------------------------------------------------

TYyBJ::TYyBJ(const ProgramFolders& folder)
    : player_([folder](const QString& clip) {
          // Through the program's one player, in the speaking thread.
          if (Speaker* s = speaker()) {
              s->enqueue(folder, QStringList{clip});
              s->waitIdle(30000);
          }
      }) {}

TYyBJ::TYyBJ(Player player) : player_(std::move(player)) {}

void TYyBJ::play(const QString& clip) {
    if (player_) player_(clip);
}

void TYyBJ::ReadString(const QString& name, const QString& voice) { play(voiced(name, voice)); }

void TYyBJ::ReadHz(int decimals, const QString& voice, Money amount) {
    for (const QString& clip : amountClips(decimals, amount)) ReadString(clip, voice);
}

void TYyBJ::announce(Money due, Money received, const QString& voice) {
    for (const QString& clip : announcementClips(due, received)) ReadString(clip, voice);
}

// ---------------------------------------------------------------------------

QString clipFile(const ProgramFolders& folders, const QString& clip) {
    if (clip.isEmpty()) return {};
    // "m" + name is the male voice; no plain clip name starts with "m".
    const bool male = clip.startsWith(QLatin1Char('m'));
    const QString name = male ? clip.mid(1) : clip;
    const QString rel = QStringLiteral("sounds/%1/%2.wav")
                            .arg(male ? QStringLiteral("male") : QStringLiteral("female"), name);
    const QString file = folders.data.isEmpty() ? resourceFolder() + rel : folders.resourceFile(rel);
    return QFileInfo::exists(file) ? file : QString();
}

void announcePayment(const ProgramFolders& folders, Money due, Money received, const QString& voice,
                     ClipObserver observer) {
    QStringList clips;
    for (const QString& c : TYyBJ::announcementClips(due, received)) clips << TYyBJ::voiced(c, voice);
    if (Speaker* s = speaker()) s->enqueue(folders, std::move(clips), std::move(observer));
}

bool waitForAnnouncements(int timeoutMs) {
    Speaker* s = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_speakerMutex);
        s = g_speaker;
    }
    return s ? s->waitIdle(timeoutMs) : true;
}

void stopAnnouncements() {
    Speaker* s = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_speakerMutex);
        s = g_speaker;
    }
    if (s) s->cancelAll(5000);
}


}  // namespace xm
