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
private:
    QString name_;
    std::unique_ptr<QLockFile> lock_;
};
