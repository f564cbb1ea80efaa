#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QFileSystemModel;
class QLabel;
class QListView;

// The folder of ready-made forms below the program folder, shown as a file list whose
// files open with the desktop's program.
class TFormularSammlung : public QWidget
{
    Q_OBJECT

public:
    // oeffnen opens a file or folder with the desktop (a test replaces it).
    TFormularSammlung(const QString &formularepfad, std::function<void(const QString &)> oeffnen,
        QWidget *parent = nullptr);

    QLabel &Label1() const;
    QListView &ShellListView1() const;
    void dateiOeffnen(const QModelIndex &index);
    void btnExplorerClick();

protected:
    void showEvent(QShowEvent *ereignis) override;

private:
    QString m_pfad;
    std::function<void(const QString &)> m_oeffnen;
    QLabel *m_label;
    QListView *m_liste;
    QFileSystemModel *m_modell;
};
