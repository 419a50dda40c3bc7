#pragma once

// Action Descriptors for test files: the engine's descriptor writer under
// the names the tests use.

#include "engine/psd/descriptor_writer.hpp"
#include "engine/psd/testing/psd_builder.hpp"

namespace quillmere::engine::psd::testing {

using Descriptor = DescriptorWriter;
using psd::bool_value;
using psd::data_value;
using psd::DescriptorValue;
using psd::enum_value;
using psd::integer_value;
using psd::list_value;
using psd::number_list_value;
using psd::number_value;
using psd::object_array_value;
using psd::object_value;
using psd::text_value;
using psd::unit_floats_value;
using psd::unit_value;

}  // namespace quillmere::engine::psd::testing
