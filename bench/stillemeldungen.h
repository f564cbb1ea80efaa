#pragma once

#include "core/common/messagesink.h"

// Benchmarks run unattended: messages are dropped, never shown, and every question is
// answered no.
class StilleMeldungen : public MessageSink
{
public:
    void show(Kind, const QString &) override
    { }
    bool ask(const QString &) override
    {
        return false;
    }
};
