#pragma once

#include "mail/mailregeln.h"
#include "mail/newsletterversand.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTabWidget;
class QTableView;
class QTextEdit;
class Feldbindung;
class TAnlagenliste;
class TDatensatzleiste;
class TMailingliste;

namespace kalvero::db {
class Connection;
class QueryDataset;
class TableDataset;
} // namespace kalvero::db

// The newsletter window "Newsletter - Zusammenstellung und Versand": the newsletter addresses
// (EmailAdressen of contacts that take newsletters), the newsletters (table Newsletter) with
// their texts and attachments, the dispatch in blind-copy batches of 45 with a copy of every
// message in mailings/, and the newsletter mailings. A new window each time.
class TNewsletter : public QWidget
{
    Q_OBJECT

public:
    struct Umgebung
    {
        std::shared_ptr<kalvero::db::Connection> db;
        kalvero::db::QueryDataset *adressen = nullptr; // the data module's queryEmailExport over db
        QString programmpfad; // installation settings; ends with '/'
        QString kopienordner; // mailings/; ends with '/'
        std::function<void(const QString &pfad)> oeffnen; // a file or folder, with the desktop
        std::function<void(newsletter::Umgebung &)> versandAnpassen; // a test's seams
    };

    explicit TNewsletter(Umgebung umgebung, QWidget *parent = nullptr);
    ~TNewsletter() override;

    QTabWidget &seiten() const;
    kalvero::db::QueryDataset &queryEmailExport() const;
    kalvero::db::TableDataset &tableNewsletter() const;
    QTableView &adressgitter() const;
    TAnlagenliste &anlagen() const;
    QLabel &anzahlAdressen() const;
    QLabel &anzahlMails() const;
    QLabel &anzahlVersendet() const;
    QTextEdit &newstext() const;
    QWidget &vorlagenpanel() const;
    QComboBox &vorlagenwahl() const;
    QAction &vorlagenEinblenden() const;
    TMailingliste &mailingliste() const;

    // Shows the page "Newsletterversand" on the newsletter of that name (a mailing's Bezeichnung).
    void newsletterZeigen(const QString &bezeichnung);
    void neuerNewsletterClick();
    void neuBerechnen();
    // "Em@iladressen vorprüfen"; quiet leaves out the closing message when all pass.
    bool adressenPruefen(bool quiet = false);
    void versendenClick();
    void anlageHinzufuegen(const QString &pfad);
    void vorlageUebernehmen();
    void grussAnfuegen();

    // The questions of the window; tests replace them.
    std::function<std::optional<QString>(
        const QString &titel, const QString &anweisung, const QString &vorgabe)>
        nameErfragen;
    std::function<QString()> dateiWaehlen; // empty: cancelled

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *adressseite();
    QWidget *versandseite();
    QWidget *vorlagenseite();
    void oeffnen();
    void kontoLaden();
    void anlagenAnzeigen();
    void prioritaetAnzeigen();
    QList<newsletter::Adresse> empfaenger();
    newsletter::Inhalt inhalt() const;

    Umgebung m_umgebung;
    std::optional<Versandkonto> m_konto;
    QString m_kontofehler;
    kalvero::db::QueryDataset *m_adressen;
    std::unique_ptr<kalvero::db::TableDataset> m_newsletter;
    std::unique_ptr<kalvero::db::TableDataset> m_schnellbrief;
    QTabWidget *m_seiten;
    QWidget *m_versandseite = nullptr;
    QTableView *m_adressgitter = nullptr;
    QTableView *m_liste = nullptr;
    Feldbindung *m_bindung = nullptr;
    QComboBox *m_prioritaet = nullptr;
    QTextEdit *m_text = nullptr;
    TAnlagenliste *m_anlagen = nullptr;
    QLabel *m_anzahlAdressen = nullptr;
    QLabel *m_anzahlMails = nullptr;
    QLabel *m_anzahlVersendet = nullptr;
    QProgressBar *m_gesamt = nullptr;
    QProgressBar *m_nachricht = nullptr;
    QGroupBox *m_vorlagenpanel = nullptr;
    QComboBox *m_vorlage = nullptr;
    QTextEdit *m_vorlageBetreff = nullptr;
    QTextEdit *m_vorlageText = nullptr;
    QTextEdit *m_vorlageGruss = nullptr;
    QAction *m_einblenden = nullptr;
    TMailingliste *m_mailingliste;
};
