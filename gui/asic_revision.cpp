#include "gui/asic_revision.h"

#include <cstring>
#include <initializer_list>

#include "hwaccess/hwaccess.h"

namespace gui {
namespace {

struct Range {
  uint16_t first, last;
};

enum class Revisions { k00, k80, k00or80, k00then01, kAny };

// Labels by strap field 0, 1, 2, 3, 4 and 12; nullptr keeps the caller's text.
struct Rule {
  std::initializer_list<Range> devices;
  Revisions revisions;
  const char* labels[6];
};

const Rule kRules[] = {
    {{{0x3150, 0x3153}, {0x3170, 0x3173}, {0x3E50, 0x3E53}, {0x3E70, 0x3E73}},
     Revisions::k00,
     {"A11", "A21", "A22", "A23", "A22b", nullptr}},
    {{{0x3154, 0x3157}, {0x3174, 0x3177}, {0x3E54, 0x3E57}, {0x3E74, 0x3E77}},
     Revisions::k80,
     {"A11", "A21", "A22", "A23", "A22b", nullptr}},
    {{{0x0000, 0x0000},
      {0x4144, 0x4147},
      {0x4E44, 0x4E47},
      {0x5648, 0x5653},
      {0x5668, 0x5669},
      {0x5670, 0x5673},
      {0x5E48, 0x5E57},
      {0x5E68, 0x5E6D},
      {0x5E6F, 0x5E77},
      {0x7100, 0x7122},
      {0x7124, 0x7125},
      {0x7129, 0x712C},
      {0x71C0, 0x71FF}},
     Revisions::k00,
     {"A11", "A12", "A13", nullptr, nullptr, nullptr}},
    {{{0x4148, 0x414B}, {0x4E48, 0x4E4B}},
     Revisions::k00,
     {"A11", "A12", "A11", "A12", nullptr, nullptr}},
    {{{0x4150, 0x4150},
      {0x4152, 0x4152},
      {0x4154, 0x4156},
      {0x4170, 0x4170},
      {0x4172, 0x4172},
      {0x4174, 0x4174},
      {0x4176, 0x4176},
      {0x4E50, 0x4E52},
      {0x4E54, 0x4E54},
      {0x4E56, 0x4E56},
      {0x4E70, 0x4E70},
      {0x4E72, 0x4E72},
      {0x4E74, 0x4E74},
      {0x4E76, 0x4E76}},
     Revisions::k00,
     {"A11", nullptr, nullptr, nullptr, "A12", "A13"}},
    {{{0x4151, 0x4151}, {0x4171, 0x4171}},
     Revisions::k00,
     {nullptr, nullptr, nullptr, nullptr, nullptr, "A13"}},
    {{{0x4153, 0x4153}, {0x4173, 0x4173}}, Revisions::kAny, {"A13"}},
    {{{0x4964, 0x4967},
      {0x496C, 0x496F},
      {0x4C64, 0x4C67},
      {0x4C6C, 0x4C6F},
      {0x5940, 0x5943},
      {0x5960, 0x5967},
      {0x5C40, 0x5C47},
      {0x5C60, 0x5C67},
      {0x5D44, 0x5D47}},
     Revisions::k00then01,
     {"A11", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {{{0x4A48, 0x4A52}, {0x4A54, 0x4A54}, {0x4A68, 0x4A72}, {0x4A74, 0x4A74}},
     Revisions::k00,
     {"A11", nullptr, nullptr, nullptr, "A12", nullptr}},
    {{{0x4B48, 0x4B4C}, {0x4B68, 0x4B6C}},
     Revisions::k00,
     {"A12", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {{{0x4C57, 0x4C58}, {0x5157, 0x5158}},
     Revisions::k00,
     {"A11", "A12", nullptr, nullptr, nullptr, nullptr}},
    {{{0x515D, 0x515E}, {0x5969, 0x5969}}, Revisions::kAny, {"A11"}},
    {{{0x5460, 0x5461}, {0x5463, 0x5463}, {0x5470, 0x5471}, {0x5473, 0x5473}},
     Revisions::k00,
     {"A11", "A12", "A12a", "A13", "A12b", nullptr}},
    {{{0x5464, 0x5467}, {0x5474, 0x5477}},
     Revisions::k80,
     {"A11", "A12", "A12a", "A13", "A12b", nullptr}},
    {{{0x5462, 0x5462}, {0x5472, 0x5472}, {0x5B66, 0x5B66}, {0x5B76, 0x5B76}},
     Revisions::k00,
     {nullptr, nullptr, nullptr, "A11", nullptr, nullptr}},
    {{{0x5548, 0x5557}, {0x5D48, 0x5D57}},
     Revisions::k00or80,
     {"A11", "A12", nullptr, nullptr, nullptr, nullptr}},
    {{{0x5B60, 0x5B61}, {0x5B63, 0x5B63}, {0x5B70, 0x5B71}, {0x5B73, 0x5B73}},
     Revisions::k00,
     {"A11", "A12", "A12a", "A13", nullptr, nullptr}},
    {{{0x5B62, 0x5B62}, {0x5B72, 0x5B72}},
     Revisions::k00,
     {nullptr, "A22", "A22", "A23", "A22", nullptr}},
    {{{0x5B64, 0x5B65}, {0x5B67, 0x5B67}, {0x5B74, 0x5B75}, {0x5B77, 0x5B77}},
     Revisions::k80,
     {"A11", "A12", "A12a", "A13", nullptr, nullptr}},
    {{{0x7140, 0x7140},
      {0x7142, 0x7142},
      {0x7144, 0x7146},
      {0x7148, 0x714A},
      {0x714E, 0x714E},
      {0x7152, 0x7152},
      {0x7160, 0x7160},
      {0x7162, 0x7162},
      {0x7164, 0x7166},
      {0x7168, 0x716A},
      {0x716E, 0x716E},
      {0x7172, 0x7172}},
     Revisions::k00,
     {"A11", nullptr, nullptr, nullptr, nullptr, nullptr}},
};

const Rule* FindRule(uint16_t deviceId) {
  for (const Rule& rule : kRules)
    for (const Range& r : rule.devices)
      if (deviceId >= r.first && deviceId <= r.last) return &rule;
  return nullptr;
}

// Index into Rule::labels, or -1 for a strap field no row has a column for.
int StrapColumn(unsigned strap) {
  if (strap <= 4) return int(strap);
  return strap == 12 ? 5 : -1;
}

void Put(char* text, const char* label) {
  std::memcpy(text, label, std::strlen(label) + 1);
}

}  // namespace

void AsicRevisionNameFor(uint16_t deviceId, uint8_t revisionId, uint32_t strap, char* text) {
  const unsigned s = (strap >> 16) & 0xF;
  // Families whose revision is not told apart this way keep the caller's text.
  if ((deviceId & 0xFFF0) == 0x4D10 || (deviceId & 0xFFF0) == 0x4D50) return;
  const Rule* rule = FindRule(deviceId);
  if (rule == nullptr) {
    Put(text, "N/A");
    return;
  }
  if (rule->revisions == Revisions::kAny) {
    Put(text, rule->labels[0]);
    return;
  }
  const int column = StrapColumn(s);
  if (column < 0 || rule->labels[column] == nullptr) return;
  switch (rule->revisions) {
    case Revisions::k00:
      if (revisionId == 0x00) Put(text, rule->labels[column]);
      break;
    case Revisions::k80:
      if (revisionId == 0x80) Put(text, rule->labels[column]);
      break;
    case Revisions::k00or80:
      if (revisionId == 0x00 || revisionId == 0x80) Put(text, rule->labels[column]);
      break;
    case Revisions::k00then01:
      // Only strap 0 has a label here, and it follows the revision.
      if (revisionId == 0x00) Put(text, "A11");
      if (revisionId == 0x01) Put(text, "A12");
      break;
    case Revisions::kAny:
      break;
  }
}

void GetAsicRevisionName(uint8_t bus, uint8_t devfn, uint32_t strap, char* text) {
  uint8_t revision = 0;
  uint16_t device = 0;
  PciConfigReadByte(bus, devfn, 8, &revision);
  PciConfigReadWord(bus, devfn, 2, &device);
  AsicRevisionNameFor(device, revision, strap, text);
}

}  // namespace gui
