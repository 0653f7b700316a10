/*
 * Keeps the user's choices and the download status in the run-state file, so that a later start
 * can resume. Configure must come first: with an empty file name, reading, writing and deleting do
 * nothing. In fork mode the file is still read, but it is never written or deleted.
 */
#include "config/run_state.h"

#include <cstdlib>

#include "foundation/log.h"
#include "foundation/xml_document.h"
#include "platform/file_io.h"

void RunState::Configure(std::string file, bool fork_mode) {
  file_ = std::move(file);
  fork_mode_ = fork_mode;
}

void RunState::SetSelectLang(const std::string& lang) {
  LOG_INFO("[INFO] set select lang=[%s].", lang.c_str());
  select_lang = lang;
}

void RunState::ReadRunConfig() {
  if (file_.empty())
    return;
  LOG_INFO("[INFO] ReadRunConfig");
  std::string text;
  XmlDocument doc;
  if (XmlDocument::ReadTextFile(file_, text, nullptr) && doc.SetDocument(text) &&
      doc.FindElement("config")) {
    ReadChildText(doc, "Status", status);
    ReadChildText(doc, "JoinExp", join_exp);
    ReadChildText(doc, "SelectLang", select_lang);
    ReadChildText(doc, "InstallPath", install_path);
    ReadChildText(doc, "AgreeExtInstall", agree_ext_install);
    ReadChildText(doc, "TmpPackagePath", tmp_package_path);
    // Adds a trailing '/' to a non-empty path, so "C:/app" becomes "C:/app/".
    if (!install_path.empty() && install_path.back() != '/')
      install_path.push_back('/');
  }
  // Set even when the file could not be read, from whatever status holds (by default "0"). Only a
  // status that atoi reads as 1 counts as resumed.
  resumed_ = atoi(status.c_str()) == 1;
}

void RunState::WriteRunConfig() {
  if (fork_mode_ || file_.empty())
    return;
  LOG_INFO("[INFO] WriteRunConfig");
  XmlDocument doc;
  // The document is rebuilt from scratch on each write, so the file holds exactly these six keys.
  doc.SetDocument("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  doc.AddElement("config");
  doc.IntoElement();
  doc.AddElement("Status", status);
  doc.AddElement("JoinExp", join_exp);
  doc.AddElement("SelectLang", select_lang);
  doc.AddElement("InstallPath", install_path);
  doc.AddElement("AgreeExtInstall", agree_ext_install);
  doc.AddElement("TmpPackagePath", tmp_package_path);
  doc.OutOfElement();
  XmlDocument::WriteTextFile(file_, doc.GetDocument(), nullptr);
}

void RunState::DeleteRunConfig() {
  resumed_ = false;
  if (!fork_mode_ && !file_.empty())
    DeleteFile(file_);
}
