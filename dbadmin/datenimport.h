#pragma once

#include "dbadmin/kontaktimport.h"
#include "dbadmin/kontaktquelle.h"
#include "platform/sheet/sheetrowstore.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QTableView;

namespace kalvero::db {
class Connection;
}

// The grid of the file page: row 0 the assignment row (a drop-down per file column, yellow),
// then the file's rows; the headers carry "Feld n", "Feldzuweisung" and "Zeile n" with the grid
// numbers the row range uses (the file's first line is "Zeile 2").
class Importgittermodell : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    // The file's rows, kept on disk: the grid reads only the rows it shows.
    void setZeilen(std::unique_ptr<kalvero::SheetRowStore> zeilen);
    const kalvero::SheetRowStore *zeilen() const
    {
        return m_zeilen.get();
    }
    int zeilenzahl() const
    {
        return m_zeilen ? int(m_zeilen->size()) : 0;
    }
    int spaltenzahl() const
    {
        return m_spalten;
    }
    QStringList zuweisung() const
    {
        return m_zuweisung;
    }
    // Element 0 is the label cell, element n the assignment of file column n.
    QStringList zuweisungszeile() const;
    void setZuweisungszeile(const QStringList &zeile);
    void setMarken(const QHash<int, Importmarke> &marken, int spalte);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::unique_ptr<kalvero::SheetRowStore> m_zeilen;
    int m_spalten = 0;
    QString m_beschriftung = QStringLiteral("Feldzuweisung");
    QStringList m_zuweisung;
    QHash<int, Importmarke> m_marken;
    int m_markenspalte = 0;
};

// The numbers of the grid's file rows (2 to the last) for the row range's drop-downs, made when
// shown rather than held as a list of texts.
class Zeilennummernmodell : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    void setLetzteZeile(int letzte);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    int m_letzte = 1;
};

// The grid of the Outlook page: column 0 "Zeile n", columns 1 to 21 the entry's properties,
// column 22 empty; the CustomerID cell carries the entry's marker, the Lastname cell turns yellow
// when the entry lacks a last name.
class Outlookgittermodell : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    void setEintraege(const QList<Outlookeintrag> &eintraege);
    void setMarken(const QHash<int, Outlookmarke> &marken);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<Outlookeintrag> m_eintraege;
    QHash<int, Outlookmarke> m_marken;
};

// "Datenimport": contacts from a spreadsheet or text table into the contact table. Modal.
class TDatenimport : public QDialog
{
    Q_OBJECT

public:
    explicit TDatenimport(std::shared_ptr<kalvero::db::Connection> db, QWidget *parent = nullptr);
    ~TDatenimport() override;

    // The file dialogs; the program's own unless a test replaces them. Empty: cancelled.
    std::function<QString(const QString &filter, const QString &endung)> dateiOeffnen;
    std::function<QString(const QString &filter, const QString &endung)> dateiSpeichern;

    Importgittermodell &gitter()
    {
        return m_modell;
    }
    QComboBox *zeileVon() const
    {
        return m_von;
    }
    QComboBox *zeileBis() const
    {
        return m_bis;
    }
    void setAbgleich(Abgleich abgleich);

    void btnimportdateiClick();
    void btnfeldzuweisung1Click();
    void btnfeldzuweisung2Click();
    void btnimportstartenClick();
    // Reads a vCard or Outlook CSV file the user picks and imports its entries.
    void btnKontakteausOutlookladenClick();
    // The same for a given file; the key map lives beside the program's other files.
    void outlookImport(const QString &datei);
    Outlookgittermodell &outlookgitter()
    {
        return m_outlookmodell;
    }
    QCheckBox *wwCheckBox5() const
    {
        return m_aktualisieren;
    }
    // Reads the file into the grid and prepares it; false when it cannot be read (shown).
    bool dateiLaden(const QString &datei);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Button2Click();
    QWidget *dateiseite();
    QWidget *outlookseite();

    std::shared_ptr<kalvero::db::Connection> m_db;
    Importgittermodell m_modell;
    QTableView *m_tabelle;
    QLabel *m_felder;
    QLabel *m_zeilen;
    QComboBox *m_von;
    QComboBox *m_bis;
    Zeilennummernmodell m_zeilennummern;
    QButtonGroup *m_abgleich;
    Outlookgittermodell m_outlookmodell;
    QCheckBox *m_aktualisieren = nullptr;
};
