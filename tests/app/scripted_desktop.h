// A desktop whose user is a script: the tests queue the answers to the file dialogs and the
// questions, and read what the window showed.
#pragma once

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <deque>
#include <optional>
#include <vector>

#include "desktop.h"

namespace velkaro::app::testing {

class ScriptedDesktop final : public Desktop {
 public:
  // A dialog as it was shown: its kind, filter and the file name it started at.
  struct ShownDialog {
    FileDialog::Kind kind;
    QString filter;
    QString file_name;
  };
  struct ShownBox {
    QString caption;
    QString text;
  };

  // Answers to the next file dialogs, in order: a full path to choose, or nullopt to cancel.
  std::deque<std::optional<QString>> file_answers;
  // Answers to the next questions: true for Yes.
  std::deque<bool> confirm_answers;

  std::vector<ShownDialog> dialogs;
  std::vector<ShownBox> errors;
  std::vector<ShownBox> questions;
  std::vector<QUrl> opened_urls;

  bool Execute(FileDialog& dialog, QWidget*) override {
    dialogs.push_back({dialog.kind, dialog.Filter, dialog.FileName});
    if (file_answers.empty()) {
      ADD_FAILURE() << "a file dialog nobody expected (filter " << dialog.Filter.toStdString()
                    << ")";
      return false;
    }
    const std::optional<QString> answer = file_answers.front();
    file_answers.pop_front();
    if (!answer) return false;
    dialog.FileName = *answer;
    return true;
  }

  void ShowError(QWidget*, const QString& caption, const QString& text) override {
    errors.push_back({caption, text});
  }

  bool Confirm(QWidget*, const QString& caption, const QString& text) override {
    questions.push_back({caption, text});
    if (confirm_answers.empty()) {
      ADD_FAILURE() << "a question nobody expected: " << text.toStdString();
      return false;
    }
    const bool yes = confirm_answers.front();
    confirm_answers.pop_front();
    return yes;
  }

  void OpenUrl(QWidget*, const QUrl& url) override { opened_urls.push_back(url); }

  std::vector<ShownBox> guides;  // caption and Markdown of each guide shown
  void ShowGuide(QWidget*, const QString& caption, const QString& markdown) override {
    guides.push_back({caption, markdown});
  }

  // Answers to the next text questions: the text to confirm, or nullopt to cancel.
  std::deque<std::optional<QString>> text_answers;
  std::vector<ShownBox> text_questions;  // caption and label
  std::vector<QString> text_starts;      // the text each started at

  std::optional<QString> AskText(QWidget*, const QString& caption, const QString& label,
                                 const QString& text) override {
    text_questions.push_back({caption, label});
    text_starts.push_back(text);
    if (text_answers.empty()) {
      ADD_FAILURE() << "a text question nobody expected: " << label.toStdString();
      return std::nullopt;
    }
    const std::optional<QString> answer = text_answers.front();
    text_answers.pop_front();
    return answer;
  }

  // A list shown to check items in: its caption, label, items and their checks at start.
  struct ShownChoice {
    QString caption;
    QString label;
    QStringList items;
    QList<bool> checked;
  };
  // Answers to the next lists: the items to leave checked (by text), or nullopt to cancel.
  std::deque<std::optional<QStringList>> choice_answers;
  std::vector<ShownChoice> choices;

  std::optional<QList<bool>> ChooseItems(QWidget*, const QString& caption, const QString& label,
                                         const QStringList& items,
                                         const QList<bool>& checked) override {
    choices.push_back({caption, label, items, checked});
    if (choice_answers.empty()) {
      ADD_FAILURE() << "a list nobody expected: " << label.toStdString();
      return std::nullopt;
    }
    const std::optional<QStringList> answer = choice_answers.front();
    choice_answers.pop_front();
    if (!answer) return std::nullopt;
    QList<bool> result;
    for (const QString& item : items) result << answer->contains(item);
    return result;
  }
};

}  // namespace velkaro::app::testing
