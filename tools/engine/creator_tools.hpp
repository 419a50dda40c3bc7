#pragma once

// The creator's native side from the command line:
//
//   quillmere-engine creator-template DOCUMENT.json OUT.psd
//   quillmere-engine creator-preview DOCUMENT.json OUT.png|OUT.jpg|OUT.webp
//   quillmere-engine samples FOLDER
//
// DOCUMENT.json is what the creator sends (see core/creator/creator_requests.hpp),
// with paths relative to its own folder allowed: {photoPath, placements:
// [{id, label, targetQuad, opacity?, blendMode?, alignment?, warp?,
// displacement?, displacementStrength?, designPath?}], designPath?,
// alignment?}. creator-template saves it as a template, creator-preview
// writes the preview the creator shows (at most 533,200 pixels). samples
// writes the sample library: FOLDER/Mockups/Samples/*.psd and
// FOLDER/Designs/Samples/*.png. None of them replaces a file: an existing
// output stops the command before anything is written (exit 1). Exit 2 for
// wrong arguments, 1 for anything refused, with the text on stderr.

#include <string>
#include <vector>

#include "engine/parallel/executor.hpp"

int creator_template_command(const std::vector<std::string>& args, quillmere::engine::EngineContext& engine);
int creator_preview_command(const std::vector<std::string>& args, quillmere::engine::EngineContext& engine);
int samples_command(const std::vector<std::string>& args, const quillmere::engine::Executor& executor);
