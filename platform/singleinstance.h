#pragma once
// One copy of a program per user: a lock file named after the mutex in the bus folder.
#include <QString>
#include <memory>

class QLockFile;

class SingleInstance {
public:
    explicit SingleInstance(const QString &name);
    ~SingleInstance();
    // True when this process now holds the name; false when another live copy does.
    bool acquire();
    // Why acquire() failed when no other copy holds the name (bus folder unusable,
    // lock file not writable); empty when another copy holds it.
    QString errorString() const;
    // Whether a live process holds `name` now, found without taking it: a program that
    // has closed its window may still hold its name while it winds down.
    static bool isHeld(const QString &name);
private:
    QString name_;
    std::unique_ptr<QLockFile> lock_;
    QString error_;
};
