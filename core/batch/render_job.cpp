/*
 * Turns batch records into the JSON objects the front end reads, with the result's converter
 * building on those for the job and its files. Conditional keys are left out rather than sent
 * empty, so a reader must test for their presence.
 */
#include "core/batch/render_job.hpp"

namespace quillmere::batch {

Json to_json(const RenderJob& job) {
  // Placement inputs keep placement order: the front end reads the object's
  // keys in that order.
  Json placement_inputs = Json::object();
  // A placement id that occurs twice yields one key, holding the later path.
  for (const auto& [placement_id, design_path] : job.placementInputs) placement_inputs[placement_id] = design_path;
  return Json{{"designId", job.designId},
              {"primaryDesignPath", job.primaryDesignPath},
              {"selectedTemplateSetPath", job.selectedTemplateSetPath},
              {"templatePaths", job.templatePaths},
              {"placementInputs", std::move(placement_inputs)},
              {"exportFormatId", job.exportFormatId}};
}

Json to_json(const RenderedFileRecord& record) {
  return Json{{"jobId", record.jobId},
              {"designId", record.designId},
              {"templateSetPath", record.templateSetPath},
              {"templatePath", record.templatePath},
              {"outputPath", record.outputPath},
              {"width", record.width},
              {"height", record.height}};
}

Json to_json(const RenderJobResult& result) {
  // Starting from an explicit array makes a result without files send [] instead of null.
  Json files = Json::array();
  for (const auto& file : result.files) files.push_back(to_json(file));
  Json json{
      {"job", to_json(result.job)}, {"status", result.success ? "success" : "failed"}, {"files", std::move(files)}};
  // The error text is sent only for a failed job, even if the field is filled on success. File
  // errors below do not depend on the status, since a successful job can still have lost some of
  // its PSDs.
  if (!result.success) json["error"] = result.error;
  if (!result.fileErrors.empty()) {
    Json file_errors = Json::array();
    for (const auto& error : result.fileErrors)
      file_errors.push_back(Json{{"file", error.file}, {"message", error.message}});
    json["fileErrors"] = std::move(file_errors);
  }
  return json;
}

Json to_json(const RenderProgress& progress) {
  return Json{{"designId", progress.designId},     {"completedFiles", progress.completedFiles},
              {"totalFiles", progress.totalFiles}, {"currentFile", progress.currentFile},
              {"percent", progress.percent},       {"stage", progress.stage}};
}

}  // namespace quillmere::batch
