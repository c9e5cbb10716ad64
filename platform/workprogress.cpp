/*
 * Keeps the position, range and text of a piece of work and passes changes straight to the
 * listeners on the calling thread; an unset listener is skipped.
 */
#include "platform/workprogress.h"

void WorkProgress::start(int maximum, int minimum)
{
    // All three are set before tell(), so the listener never sees the new position with the old
    // maximum.
    minimum_ = minimum;
    maximum_ = maximum;
    position_ = minimum;
    tell();
}

void WorkProgress::setPosition(int position)
{
    position_ = position;
    tell();
}

void WorkProgress::setText(const QString &text)
{
    text_ = text;
    if (textListener_)
        textListener_(text_);
}

void WorkProgress::finish() const
{
    if (finishListener_)
        finishListener_();
}

void WorkProgress::breathe() const
{
    if (breather_)
        breather_();
}

void WorkProgress::tell() const
{
    if (listener_)
        listener_(position_, maximum_);
}
