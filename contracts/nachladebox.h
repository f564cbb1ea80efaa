#pragma once

#include <QComboBox>
#include <QKeyEvent>
#include <functional>
#include <utility>

// A choice box whose entries are read when they are first wanted: when its list opens or, in a box
// without a text field, at the first key that picks an entry. A window need not wait for a long
// list (thousands of names, a scan of every contract) that the user may never open.
class Nachladebox : public QComboBox
{
public:
    // Reads the entries; runs once, then is dropped until it is set again.
    std::function<void()> vorDemOeffnen;

    void showPopup() override
    {
        laden();
        QComboBox::showPopup();
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (!isEditable())
            laden();
        QComboBox::keyPressEvent(event);
    }

private:
    void laden()
    {
        if (vorDemOeffnen)
            std::exchange(vorDemOeffnen, nullptr)();
    }
};
