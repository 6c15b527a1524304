#include <optional>
#include <string_view>
#include <unordered_set>

#include "read/dxf/dxf.h"
#include "read/dxf/dxf_pairs.h"
#include "read/dxf/dxf_rules.h"

namespace velkaro {

namespace {

class LayerList {
 public:
  std::vector<std::string> names;

  // A set of keys beside the list: a drawing may name a layer per entity, and a scan of the
  // list per name would be quadratic in them.
  void Add(std::string_view name) {
    if (keys_.insert(DxfNameKey(name)).second) names.emplace_back(name);
  }

  // One group pair, its value without surrounding blanks.
  void Pair(int code, std::string_view value) {
    if (code == 0) {
      EndRecord();
      if (sections_.Record(value)) return;
      if (sections_.section() == DxfSection::Tables) {
        layer_record_ = value == "LAYER";
      } else if (sections_.section() == DxfSection::Blocks) {
        // A block's own BLOCK and ENDBLK records are not drawn: only what stands between.
        in_block_ = value == "BLOCK" ? true : value == "ENDBLK" ? false : in_block_;
        entity_ = in_block_ && value != "BLOCK";
      } else if (sections_.section() == DxfSection::Entities) {
        entity_ = true;
      }
      return;
    }
    if (sections_.Name(code, value)) return;
    if (layer_record_ && code == 2) {
      layer_record_ = false;  // the first name is the layer's, as the full reading takes it
      Add(value);
    } else if (entity_ && code == 8 && !entity_layer_) {
      entity_layer_ = std::string(value);
    }
  }

  void EndRecord() {
    if (entity_) Add(entity_layer_ ? *entity_layer_ : "0");
    entity_ = false;
    entity_layer_.reset();
    layer_record_ = false;
  }

 private:
  DxfSections sections_;  // walked as the full reading walks them
  bool layer_record_ = false;
  bool in_block_ = false;
  bool entity_ = false;
  std::optional<std::string> entity_layer_;
  std::unordered_set<std::string> keys_;
};

}  // namespace

std::vector<std::string> DxfLayerNames(LineReader& source) {
  LayerList list;
  bool expect_code = true;
  int code = 0;
  bool stopped = false;
  while (!stopped && source.Next()) {
    for (std::size_t i = 0; i < source.ready() && !stopped; ++i) {
      const std::string_view line = source.window()[i];
      if (expect_code) {
        const std::optional<int> read = DxfGroupCode(line);
        if (!read) {
          stopped = !TrimDxf(line).empty();  // blank lines at the end are passed over
          continue;
        }
        code = *read;
        expect_code = false;
        continue;
      }
      expect_code = true;
      list.Pair(code, TrimDxf(line));
    }
  }
  if (stopped) source.Drain();
  list.EndRecord();
  return std::move(list.names);
}

}  // namespace velkaro
