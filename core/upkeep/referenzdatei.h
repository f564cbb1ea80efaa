#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <stdexcept>

// A reference file that the program reads but never writes (the small securities file, the
// product catalogue) could not be used. The text is German and names the file and the cause.
class Referenzdateifehler : public std::runtime_error
{
public:
    explicit Referenzdateifehler(const QString &text)
        : std::runtime_error(text.toStdString())
        , m_text(text)
    { }
    QString text() const
    {
        return m_text;
    }

private:
    QString m_text;
};

// One of the program's own SQLite reference files, opened for reading only: the file and its
// journal mode stay as they are. Every failure to read it becomes a Referenzdateifehler naming
// the file, so the caller can keep the old data and tell the user what is wrong with the file.
// The folding function kfold is there for comparisons that ignore case.
class Referenzdatei
{
public:
    // datei must exist; verbindungsname names the connection while it is open.
    Referenzdatei(const QString &datei, const QString &verbindungsname);
    ~Referenzdatei();
    Referenzdatei(const Referenzdatei &) = delete;
    Referenzdatei &operator=(const Referenzdatei &) = delete;

    // Throws Referenzdateifehler when the table or one of the columns is missing.
    void tabellePruefen(const QString &tabelle, const QStringList &spalten);
    // Runs a reading statement with named parameters, positioned before the first row.
    QSqlQuery lesen(const QString &sql, const QVariantMap &parameter = {});
    // A read that stopped early (a damaged page) ends without an error of its own: ask here.
    void lesenBeendet(const QSqlQuery &abfrage) const;
    // A Referenzdateifehler with this file's name and the cause.
    Referenzdateifehler fehler(const QString &ursache) const;

    // A column or table name as a quoted identifier of the file.
    static QString name(const QString &bezeichner);

private:
    QString m_datei;
    QString m_verbindung;
};
