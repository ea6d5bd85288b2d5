#pragma once
// The advanced page (Alt+F6): the subsystem IDs in the ROM, the ROM's and a file's checksums,
// and the flash-chip and "new BIOS" options of the program sequence, all for the adapter the
// main page selected.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gui/win/framework/property_sheet.h"
#include "gui/win/message_forms.h"

namespace gui {

class CBurnwellInfo : public ui::PropertyPage {
 public:
  CBurnwellInfo();

  // Programs the subsystem dword into the selected adapter's ROM; the last step code.
  std::int32_t ChangeSsidSvid(std::uint8_t adapter, std::uint32_t value);

 protected:
  BOOL OnInitDialog() override;
  bool OnSetActive() override;
  bool OnCommand(int id, int code) override;

 private:
  void OnFlashChipOption(int id);
  void OnNewBiosOption();
  // The chip-type and new-BIOS options set the adapter list's flags: usable only while there
  // is a list and no run is going.
  static bool OptionsUsable();
  // The option controls as the flags are, enabled when they may change them.
  void ShowOptions();
  void OnInfoLoadImage();
  void OnFileCrcCheck();
  void OnRomCrcCheck();
  void OnChangeSsidSvid();
  // False, with string 33 shown, when there is no adapter list or a run is under way.
  bool Ready();
  HWND Owner() const { return GetParent(hwnd()); }
  int Box(const std::string& text, const char* caption);
  std::string GetText(int id) const;
  void SetText(int id, const std::string& text);

  COkDlg okDlg_;
  // The controls' values, taken in by UpdateData(true) where an operation reads them.
  std::string ssid_, svid_, romLength_, romCrc_;
  int newBiosChecked_ = 0;
  std::vector<std::uint8_t> fileBuffer_;
  std::size_t fileBytes_ = 0;
};

}  // namespace gui
