#pragma once

#include "platform/app/error.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// A plain scratch copy of a message in the user's private mail folder, removed however the
// work that wrote it ends.
class Arbeitskopie
{
public:
    explicit Arbeitskopie(QString pfad)
        : m_pfad(std::move(pfad))
    { }
    ~Arbeitskopie()
    {
        QFile::remove(m_pfad);
    }
    Arbeitskopie(const Arbeitskopie &) = delete;
    Arbeitskopie &operator=(const Arbeitskopie &) = delete;

    const QString &pfad() const
    {
        return m_pfad;
    }
    // Throws kalvero::Error with a German message when the file cannot be written.
    void schreiben(const QByteArray &inhalt) const
    {
        QFile datei(m_pfad);
        if (!datei.open(QIODevice::WriteOnly | QIODevice::Truncate) || datei.write(inhalt) != inhalt.size())
            throw kalvero::Error(QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2")
                                     .arg(m_pfad, datei.errorString()));
        datei.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }

private:
    QString m_pfad;
};
