#pragma once

#include <QComboBox>
#include <functional>

// A choice box that reads its entries every time its list opens (names that other windows or
// workstations add meanwhile show up at once).
class Auffrischbox : public QComboBox
{
public:
    std::function<void()> vorDemOeffnen;

    void showPopup() override
    {
        if (vorDemOeffnen)
            vorDemOeffnen();
        QComboBox::showPopup();
    }
};
