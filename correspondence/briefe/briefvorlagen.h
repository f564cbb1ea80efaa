#pragma once

#include "correspondence/briefe/briefsatzfenster.h"

#include <memory>

namespace Ui {
class TBriefvorlagen;
}

// "Textvorlagen": the named text templates of a letter's content (LetterVorlagen), browsed
// with previous and next, on the letter editor's own dataset.
class TBriefvorlagen : public Briefsatzfenster
{
    Q_OBJECT

public:
    explicit TBriefvorlagen(kalvero::db::Dataset &vorlagen, QWidget *parent = nullptr);
    ~TBriefvorlagen() override;

private:
    std::unique_ptr<Ui::TBriefvorlagen> ui;
};
