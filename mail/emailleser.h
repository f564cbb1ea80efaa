#pragma once

#include "platform/mail/mailparser.h"

#include <QDialog>
#include <QTextBrowser>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolBar;
class QTreeWidget;
class QAction;
class Tmailfrmmessageeditor;

namespace kalvero::db {
class Connection;
class QueryDataset;
} // namespace kalvero::db

// Shows a message without ever reaching the network: images and style sheets are taken only
// from the message's own parts (cid:), every other address loads nothing, and a click on a
// link is handed to the desktop instead of being followed here.
class Mailansicht : public QTextBrowser
{
    Q_OBJECT

public:
    explicit Mailansicht(QWidget *parent = nullptr);
    void setTeile(const QList<kalvero::mail::ParsedPart> &teile);
    QVariant loadResource(int type, const QUrl &name) override;

private:
    QList<kalvero::mail::ParsedPart> m_teile;
};

// What the reader needs from the program; the main program fills it, tests replace it.
struct Leserumgebung
{
    std::shared_ptr<kalvero::db::Connection> db;
    QString programmpfad; // the installation's AES key
    QString archivpfad; // the contacts' archive folders
    QString arbeitsordner; // private folder: the decrypted copy and the saved attachments
    QString benutzerschreibzeichen;
    std::function<Tmailfrmmessageeditor *()> neuerEditor = [] { return nullptr; };
    std::function<void(const QString &referenz)> kontaktOeffnen = [](const QString &) {};
    std::function<QString(const QString &text)> kontaktSuchen = [](const QString &) { return QString(); };
    std::function<void(const QString &pfad)> dateiOeffnen = [](const QString &) {};
    std::function<void(const QUrl &)> adresseOeffnen = [](const QUrl &) {};
    std::function<QString(const QString &vorschlag)> speichernUnter = [](const QString &) { return QString(); };
    std::function<void()> eingangGeaendert = [] {}; // the mail client reloads its received list
    std::function<void(const QString &seite)> hilfe = [](const QString &) {};
    // Prints the report "Email" with the header lines and the text of the mail.
    std::function<void(const QString &kopf, const QString &text)> drucken = [](const QString &, const QString &) {};
};

// The header table above a message: the rows "Email-ID:" .. "Betreff:" in a framed box;
// attachment names as plain file names.
QString kopftabelle(const QString &mailid, const kalvero::mail::ParsedMail &mail);
// The page the reader shows: the header table, then the HTML part, else the plain text.
QString mailseite(const QString &mailid, const kalvero::mail::ParsedMail &mail);

// "Email": one received (EmailEingang) or sent (Email) mail with its header table, its
// attachments and its processing data.
class Temailreader : public QDialog
{
    Q_OBJECT

public:
    Temailreader(Leserumgebung umgebung, const QString &mailtabelle, const QString &mailid, QWidget *parent = nullptr);
    ~Temailreader() override;

    Mailansicht *browser;
    QPushButton *btnanswer;
    QPushButton *btnweiterleiten;
    QPushButton *btndrucken;
    QPushButton *btnloeschen;
    QPushButton *btnablegen;
    QPushButton *btnuebernehmen;
    QPushButton *btneigenerClient;
    QPushButton *btnbearbeitet;
    QLabel *lblKontakt;
    QLabel *lblHinweis;
    QLabel *lblTechnik;
    QLineEdit *edtKontaktsuche;
    QLineEdit *edtNotiz;
    QComboBox *cbPersonal;
    QTreeWidget *lvAnlagen;

    const kalvero::mail::ParsedMail &mail() const
    {
        return m_mail;
    }
    // The row's current value of a column.
    QVariant wert(const QString &feld) const;

    void antworten();
    void weiterleiten();
    void ablegen();
    void loeschen();
    void bearbeitetStempeln();
    bool anlageSpeichern(int eintrag, const QString &ziel);
    void anlageOeffnen(int eintrag);
    void kontaktWaehlen(const QString &suchtext);
    void drucken();

protected:
    void closeEvent(QCloseEvent *ereignis) override;

private:
    QWidget *leisteBauen();
    QWidget *bearbeitungBauen();
    void laden();
    QByteArray nachrichtLaden();
    void kontaktZuordnen();
    void kontaktAnzeigen();
    void anlagenListen();
    void uebernehmen();
    Tmailfrmmessageeditor *antwortEditor(const QString &vorsatz, int leerzeilen);
    QString anlagenordner() const;

    Leserumgebung m_umgebung;
    QString m_tabelle;
    QString m_id;
    std::unique_ptr<kalvero::db::QueryDataset> m_zeile;
    kalvero::mail::ParsedMail m_mail;
    QPlainTextEdit *m_technik;
    QList<int> m_anlagenteile; // the part of each listed attachment
    bool m_geaendert = false;
};
