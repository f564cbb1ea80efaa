#pragma once

#include <QDialog>
#include <memory>

class QTextEdit;

namespace Ui {
class TVolltexteditor;
}

// The full editor of a letter block, opened by a double click on the block: font, size, bold,
// italic and underline for the selection. OK puts the text back into the block as typed there,
// which the block's binding then writes.
class TVolltexteditor : public QDialog
{
    Q_OBJECT

public:
    explicit TVolltexteditor(QTextEdit &block, QWidget *parent = nullptr);
    ~TVolltexteditor() override;

    QTextEdit &text() const;

protected:
    void done(int ergebnis) override;

private:
    void formatZeigen();

    std::unique_ptr<Ui::TVolltexteditor> ui;
    QTextEdit &m_block;
};

// Opens the full editor on a double click into any of the given blocks.
void volltexteditorAnbinden(const QList<QTextEdit *> &bloecke);
