#pragma once
// The Dravel family as the engine's archive entry point sees it: the current-data
// poll of the family (any FamilyPoller, may be absent) together with readArchive.
// The program plugs one of these in as family 0.
#include "exchange/dravel/archivereader.h"
#include "exchange/engine/exchangecontext.h"

namespace exchange::dravel {

class DravelArchiveFamily : public FamilyPoller {
public:
    DravelArchiveFamily(DravelArchiveReader &reader, FamilyPoller *currentData = nullptr)
        : reader_(reader), currentData_(currentData)
    {
    }

    void resetPollState() override
    {
        if (currentData_)
            currentData_->resetPollState();
    }
    int poll(const ObjectRow &row) override
    {
        return currentData_ ? currentData_->poll(row) : PollNoAnswer;
    }
    bool readsArchives() const override { return true; }
    void readArchive(qint32 number, int request) override { reader_.readArchive(number, request); }

private:
    DravelArchiveReader &reader_;
    FamilyPoller *currentData_;
};

} // namespace exchange::dravel
