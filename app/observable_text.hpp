#pragma once
// A text value owned by the UI thread to which labels are bound: setting it updates every bound
// label at once.

#include <QObject>
#include <QString>

class QLabel;

namespace quorvane {

class ObservableText : public QObject {
    Q_OBJECT

  public:
    ObservableText(QString initial, QObject* parent);

    const QString& value() const noexcept { return value_; }
    void set(const QString& value);
    // Shows the current value in `label` now and every later value as it is set.
    void bind(QLabel* label);

  signals:
    void changed(const QString& value);

  private:
    QString value_;
};

}  // namespace quorvane
