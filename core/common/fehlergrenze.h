#pragma once

#include <QApplication>

// The program's application object and the one boundary for errors in event handlers:
// every error that a rule or the data layer throws inside a slot, a timer, a delegate or
// any other handler Qt calls ends here, whatever its type, and is shown as its German
// message once the event is through; the program keeps running and the dataset stays in
// the state the failed call left it (a refused post keeps the row in edit). The silent
// abort ends the handler without a message. Grids and the record tool bar catch their own
// errors first; this is the net under everything else.
class Anwendung : public QApplication
{
    Q_OBJECT

public:
    Anwendung(int &argc, char **argv);

    bool notify(QObject *empfaenger, QEvent *ereignis) override;

private:
    void melden(const QString &text);

    QStringList m_wartend; // shown after the current event, each text once
};

// The text shown for an error that is no exception of the standard library.
QString unbekannterFehlerText();
