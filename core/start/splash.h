#pragma once

#include <QWidget>

class QLabel;

// The borderless start-up window with its progress texts.
class Tsplash : public QWidget
{
    Q_OBJECT

public:
    explicit Tsplash(QWidget *parent = nullptr);

    QLabel *splashlabel;  // progress text
    QLabel *Label4;       // percentage
    QLabel *Label7;       // legal notice of the version

    // Sets both texts and repaints at once (the start-up does not return to the event loop in between).
    void zeige(const QString &text, const QString &prozent = QString());
};
