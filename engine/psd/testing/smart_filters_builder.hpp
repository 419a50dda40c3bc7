#pragma once

// Writes a placed layer's smart filters ("filterFX") as the editor saves
// them: the master switch and filter-mask flags, then the list of filters,
// each with its name, blend options, switch, colours and filter descriptor.

#include <string>
#include <vector>

#include "engine/psd/testing/descriptor_builder.hpp"

namespace quillmere::engine::psd::testing {

struct SmartFilterEntry {
  std::u16string name = u"Gaussian Blur...";
  std::string filterClass = "GsnB";
  bool enabled = true;
  double opacity = 100;  // percent
  std::string mode = "Nrml";
  double radius = 0;  // written as "Rds " for every class
};

inline Descriptor smart_filters_record(const std::vector<SmartFilterEntry>& filters, bool enabled = true) {
  const auto colour = [](double value) {
    return object_value(Descriptor("RGBC")
                            .add("Rd  ", number_value(value))
                            .add("Grn ", number_value(value))
                            .add("Bl  ", number_value(value)));
  };
  std::vector<DescriptorValue> list;
  for (const auto& entry : filters) {
    Descriptor options("blendOptions");
    options.add("Opct", unit_value("#Prc", entry.opacity)).add("Md  ", enum_value("BlnM", entry.mode));
    Descriptor settings(entry.filterClass);
    settings.add("Rds ", unit_value("#Pxl", entry.radius));
    Descriptor filter("filterFX");
    filter.add("Nm  ", text_value(entry.name)).add("blendOptions", object_value(options));
    filter.add("enab", bool_value(entry.enabled)).add("hasoptions", bool_value(true));
    filter.add("FrgC", colour(0)).add("BckC", colour(255));
    filter.add("Fltr", object_value(settings)).add("filterID", integer_value(1198747202));
    list.push_back(object_value(filter));
  }
  Descriptor record("filterFXStyle");
  record.add("enab", bool_value(enabled)).add("validAtPosition", bool_value(true));
  record.add("filterMaskEnable", bool_value(true)).add("filterMaskLinked", bool_value(true));
  record.add("filterMaskExtendWithWhite", bool_value(true)).add("filterFXList", list_value(list));
  return record;
}

}  // namespace quillmere::engine::psd::testing
