#pragma once
// The window's dialogs and message boxes behind one small interface, so that tests can answer
// them without a user.

#include <QString>
#include <QStringList>
#include <memory>

class QWidget;

namespace quorvane {

class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // A multi-file open dialog; `filters` in Qt's form ("Name (*.a *.b);;Other (*)"), the first
    // in force. Returns the chosen paths in the dialog's order, nothing when cancelled.
    virtual QStringList open_files(QWidget* parent, const QString& title,
                                   const QString& filters) = 0;
    // A folder chooser; the folder's full path, or the empty text when cancelled.
    virtual QString choose_folder(QWidget* parent, const QString& title) = 0;
    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;
};

// The toolkit's own dialogs and message boxes.
std::shared_ptr<Dialogs> desktop_dialogs();

}  // namespace quorvane
