// The program's application object. Every event is dispatched inside one guard: an exception
// that a command lets out (from a slot, an event handler, a timer or a queued call) is shown in
// a box and the program goes on, so no failing command ends the program and loses the
// unsaved documents.
#pragma once

#include <QApplication>
#include <QString>

#include <functional>

namespace vdn {

class TVerdaneApp : public QApplication {
 public:
  TVerdaneApp(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

  // How the error of a failed event is shown; an error box over the active window unless set.
  using TErrorShower = std::function<void(const QString&)>;
  void setErrorShower(TErrorShower f) { FShower = std::move(f); }

  // The text shown for an exception that is no std::exception.
  static QString unknownErrorText();

 private:
  void showError(const QString& text);

  TErrorShower FShower;
  // While one error is shown, errors of the events its box dispatches are written to the
  // standard error only: an event that fails each time it comes opens no second box.
  bool FShowing = false;
};

}  // namespace vdn
