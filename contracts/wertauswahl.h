#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>

class QComboBox;

namespace kalvero::db {
class Dataset;
}

// A choice box that stores the value of the chosen entry in a field of a dataset and shows the
// entry of the current row's value, as a lookup box does. The user's choice puts the row into
// edit; a value that no entry has shows an empty box and is never overwritten by showing it.
class Wertauswahl : public QObject
{
    Q_OBJECT

public:
    struct Eintrag
    {
        QVariant wert;
        QString text;
    };

    Wertauswahl(QComboBox *box, kalvero::db::Dataset *daten, const QString &feld, QObject *parent = nullptr);

    void setzeEintraege(const QList<Eintrag> &eintraege);
    void anzeigen();

    // Runs after the user's choice was written into the row.
    std::function<void(const QVariant &wert)> gewaehlt;

private:
    void waehlen(int index);

    QPointer<QComboBox> m_box;
    kalvero::db::Dataset *m_daten;
    QString m_feld;
    bool m_zeigt = false;
};
