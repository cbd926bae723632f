#pragma once
// Spoken amounts: after a payment the fee screen speaks the amount due, the
// amount received and the change from short recorded clips (sounds/female/
// and sounds/male/ of the program's files). TYyBJ turns an amount into the
// sequence of clips and plays them one after the other; announcePayment runs
// a whole announcement in the one background speaking thread.
#include <QString>
#include <QStringList>
#include <functional>

#include "common/folders.h"
#include "common/money.h"

namespace xm {

class TYyBJ {
public:
    // Plays one clip (full name, "m" prefix for the male voice) and returns
    // when it has finished.
    using Player = std::function<void(const QString& clip)>;

    // Plays through the program's one media player in the speaking thread
    // (silently does nothing without a sound device).
    // The clips are the sound files of the program's files.
    explicit TYyBJ(const ProgramFolders& folders);
    // Plays through player, e.g. one that only collects the names.
    explicit TYyBJ(Player player);

    // Plays the clip and waits for its end.
    void play(const QString& clip);
    // Plays name in the voice: "女" the plain name, any other voice "m" + name.
    void ReadString(const QString& name, const QString& voice);
    // The amount rounded half up to `decimals` places, as the shortest text
    // ("12.5", "350", "0.05").
    static QString RoundValue(int decimals, Money amount);
    // Speaks the amount in Chinese.
    void ReadHz(int decimals, const QString& voice, Money amount);
    // A whole payment announcement: due, received, then the change or the
    // closing phrase.
    void announce(Money due, Money received, const QString& voice);

    // The clips (plain names) that speaking amount plays.
    static QStringList amountClips(int decimals, Money amount);
    // The clips (plain names) of a payment announcement (amounts with two decimals).
    static QStringList announcementClips(Money due, Money received);
    // name in the voice ("m" + name for any voice but "女").
    static QString voiced(const QString& name, const QString& voice);
    // Every plain clip name.
    static const QStringList& clipNames();

private:
    Player player_;
};

// The sound file of a clip (full name) in the sounds/ folder of the program's
// files (folders empty: the running program's); empty when there is none.
QString clipFile(const ProgramFolders& folders, const QString& clip);

// Starts the spoken announcement of a payment in the one background speaking
// thread and returns at once. Announcements follow each other; the clips of
// one never overlap. Without an application object or sound files nothing
// is played.
// The clips are the sound files of folders (see clipFile). observer,
// when given, is called with every clip of this announcement once it has
// finished (played is false when it could not be played), from the speaking
// thread.
using ClipObserver = std::function<void(const QString& clip, bool played)>;
void announcePayment(const ProgramFolders& folders, Money due, Money received, const QString& voice,
                     ClipObserver observer = {});

// Waits until every started announcement has been spoken; false when
// timeoutMs passed first.
bool waitForAnnouncements(int timeoutMs);

// Stops speaking: the announcement being spoken is cut short and the queued
// ones are dropped; returns once the speaking thread is idle. The thread and
// its one media player stay for later announcements and end with the program.
void stopAnnouncements();

}  // namespace xm
