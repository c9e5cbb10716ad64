#pragma once
// The batch dialog's period and cancel flag as the batch report run reads them.
#include "workstation/archives/batchprocessing.h"
#include "workstation/reports/reportseams.h"

#include <functional>

namespace reports {

class BatchStatePeriod : public BatchPeriod {
public:
    // `state` gives the batch dialog's state, none while there is no dialog.
    explicit BatchStatePeriod(std::function<const ws::BatchState *()> state) : state_(std::move(state)) {}
    bool cancelled() const override
    {
        const ws::BatchState *s = state_();
        return s && s->progress.cancelled();
    }
    QDate fromDate() const override
    {
        const ws::BatchState *s = state_();
        return s ? s->from : QDate();
    }
    QDate toDate() const override
    {
        const ws::BatchState *s = state_();
        return s ? s->to : QDate();
    }

private:
    std::function<const ws::BatchState *()> state_;
};

} // namespace reports
