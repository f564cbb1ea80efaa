#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class QAction;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QTableView;
class Listenmodell;
class TDatensatzleiste;
struct Archivumzug;

namespace kalvero::db {
class Connection;
class QueryDataset;
} // namespace kalvero::db

// The contact list "Kontaktliste": every contact in an editable grid saved through the contact
// rules, narrowed by search characteristics, with letter jumps, the quick search, multiple
// selection and the hand-overs to the mail merge, Outlook, Excel and reports; a second page
// lists the contacts no longer shown, to bring them back. Kept for the run.
class TKontaktliste : public QWidget
{
    Q_OBJECT

public:
    explicit TKontaktliste(std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent = nullptr);
    ~TKontaktliste() override;

    kalvero::db::QueryDataset &tableKontaktliste() const;
    kalvero::db::QueryDataset &queryNGKontakte() const;
    QTableView &wwDBGrid1() const;
    QTableView &wwDBGrid2() const;
    QComboBox &suchmerkmal(int nummer) const; // 0..4
    QTabWidget &seiten() const;
    QAction &mehrfachauswahl() const;

    // The commands, callable from tests.
    void btnDatenAbrufenClick();
    void btnFilterAufhebenClick();
    void buchstabeClick(const QString &buchstabe);
    void suchenClick(const QString &suchtext);
    void serienbriefClick();
    void outlookClick();
    void loeschenClick();
    void tapiClick();
    void archivordnerClick();
    void neuesDrucklayoutClick();
    void setOder(bool oder);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void regelnBinden();
    QWidget *kontaktseite();
    QWidget *nichtGueltigSeite();
    QWidget *filterleiste();
    QWidget *buchstabenleiste();
    void seiteGewechselt();
    void listeOeffnen();
    void drucklayoutsFuellen();
    void gitterdateiLaden();
    void gitterdateiSpeichern();
    void zelleGeklickt(const QModelIndex &index);
    void fusszeileAuffrischen();
    void inspektorAuffrischen();
    void verbindungPruefen();

    std::shared_ptr<kalvero::db::Connection> m_verbindung;
    std::unique_ptr<kalvero::db::QueryDataset> m_liste;
    std::unique_ptr<kalvero::db::QueryDataset> m_nichtGueltig;
    std::unique_ptr<kalvero::db::QueryDataset> m_suchmerkmale;
    std::shared_ptr<std::optional<Archivumzug>> m_umzug;
    QTabWidget *m_seiten;
    QTableView *m_gitter;
    QTableView *m_gitterNG;
    Listenmodell *m_modell;
    TDatensatzleiste *m_leiste;
    QComboBox *m_drucklayout;
    QLineEdit *m_suche;
    QList<QComboBox *> m_merkmale;
    QButtonGroup *m_verknuepfung;
    QAction *m_mehrfach;
    QAction *m_inspektorAn;
    QPlainTextEdit *m_inspektor;
    QLabel *m_fusszeile;
    QLabel *m_fusszeileNG;
    QString m_gitterdatei;
};

extern QPointer<TKontaktliste> Kontaktliste;
