#pragma once

#include "correspondence/briefe/briefsatzfenster.h"

#include <memory>

namespace Ui {
class TBriefglobal;
}

// "Voreinstellung": the named defaults of the letterhead blocks (LetterGlobal), edited on the
// letter editor's own dataset so that its lookup sees a change at once.
class TBriefglobal : public Briefsatzfenster
{
    Q_OBJECT

public:
    explicit TBriefglobal(kalvero::db::Dataset &voreinstellungen, QWidget *parent = nullptr);
    ~TBriefglobal() override;

    // "Firmendaten übernehmen": the adviser's letterhead into the current row, left in edit.
    void firmendatenClick();

private:
    std::unique_ptr<Ui::TBriefglobal> ui;
};
