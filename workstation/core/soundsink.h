#pragma once
// Alarm sounds: a WAV file played without waiting, or a beep of one of the three
// kinds the settings offer. Tests install a sink that records what was asked.
#include <QString>
#include <functional>

namespace ws {

class SoundSink {
public:
    // The beep kinds by their message-box icon numbers.
    enum Beep { Hand = 0x10, Exclamation = 0x30, Asterisk = 0x40 };

    virtual ~SoundSink() = default;
    // Starts playing the file and returns at once; false when it cannot be played
    // (missing file, no player).
    virtual bool playFile(const QString &path) = 0;
    virtual void beep(Beep kind) = 0;
};

// Plays files with aplay when it is installed; beeps through `beeper` (the desktop
// program passes the application's beep), silently without one.
class SystemSoundSink : public SoundSink {
public:
    explicit SystemSoundSink(std::function<void()> beeper = {}) : beeper_(std::move(beeper)) {}
    bool playFile(const QString &path) override;
    void beep(Beep kind) override;

private:
    std::function<void()> beeper_;
};

} // namespace ws
