/*
 * Backs the Dialogs interface with Qt's static file dialogs and message boxes; desktop_dialogs
 * hands each caller a new DesktopDialogs behind a shared pointer, which the window keeps among its
 * seams.
 */
#include "dialogs.hpp"

#include <QFileDialog>
#include <QMessageBox>

namespace quorvane {

namespace {

class DesktopDialogs final : public Dialogs {
  public:
    QStringList open_files(QWidget* parent, const QString& title, const QString& filters) override {
        // The empty directory leaves the starting folder to the dialog; a cancel returns an empty
        // list.
        return QFileDialog::getOpenFileNames(parent, title, QString(), filters);
    }

    QString choose_folder(QWidget* parent, const QString& title) override {
        return QFileDialog::getExistingDirectory(parent, title);
    }

    void information(QWidget* parent, const QString& title, const QString& text) override {
        QMessageBox::information(parent, title, text);
    }

    void error(QWidget* parent, const QString& title, const QString& text) override {
        // Errors use the critical box and notices the plain one; both are modal and return once
        // dismissed.
        QMessageBox::critical(parent, title, text);
    }
};

}  // namespace

std::shared_ptr<Dialogs> desktop_dialogs() {
    return std::make_shared<DesktopDialogs>();
}

}  // namespace quorvane
