"""A second, independent reader for the tests: psd-tools (Debian's
python3-psd-tools, run with /usr/bin/python3) opens each file and prints one
JSON object per file with what the tests check of a saved template: the
size, every top-level layer with its smart object (id, file name and type,
the embedded document's layers, the quilt warp's grid and slices), the
template metadata and the merged image's size. Usage:
psd_tools_summary.py --json OUT FILE... (one object a line into OUT)."""
import io
import json
import sys

from psd_tools import PSDImage


def unit_values(item):
    return [float(v) for v in item.values] if hasattr(item, "values") else None


def slices(envelope, key):
    found = envelope.get(key.encode())
    if found is None:
        return None
    # An object array holding one unit-float list under the same key.
    values = found.get(key.encode())
    return unit_values(values) if values is not None else None


def smart_object(layer):
    so = layer.smart_object
    config = so._config.data
    summary = {
        "uniqueId": so.unique_id,
        "filename": so.filename,
        "filetype": so.filetype.strip() if isinstance(so.filetype, str) else str(so.filetype),
        "dataLength": len(so.data) if so.data else 0,
        "transform": [float(v) for v in config.get(b"Trnf")],
        "quilt": None,
        "innerLayers": None,
    }
    quilt = config.get(b"quiltWarp")
    if quilt is not None:
        envelope = quilt.get(b"customEnvelopeWarp")
        summary["quilt"] = {
            "rows": int(quilt.get(b"deformNumRows")),
            "cols": int(quilt.get(b"deformNumCols")),
            "sliceX": slices(envelope, "quiltSliceX"),
            "sliceY": slices(envelope, "quiltSliceY"),
        }
    if so.data and summary["filetype"].lower().startswith("8bps"):
        inner = PSDImage.open(io.BytesIO(so.data))
        summary["innerLayers"] = [child.name for child in inner]
    return summary


def summary(path):
    psd = PSDImage.open(path)
    layers = []
    for layer in psd:
        entry = {
            "name": layer.name,
            "kind": layer.kind,
            "opacity": int(layer.opacity),
            "blendMode": str(layer.blend_mode).split(".")[-1],
            "bbox": list(layer.bbox),
        }
        if layer.kind == "smartobject":
            entry["smartObject"] = smart_object(layer)
        layers.append(entry)
    xmp = psd.image_resources.get_data(1060)
    merged = psd.composite()
    return {
        "width": psd.width,
        "height": psd.height,
        "layers": layers,
        "xmp": xmp.decode("utf-8") if isinstance(xmp, bytes) else xmp,
        "merged": list(merged.size) if merged is not None else None,
    }


with open(sys.argv[2], "w", encoding="utf-8") as out:
    for path in sys.argv[3:]:
        out.write(json.dumps(summary(path)) + "\n")
