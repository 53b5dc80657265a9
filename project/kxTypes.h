#pragma once

#include <functional>
#include <memory>

// Types shared by the core's layers. The classes live in batch/ and convert/; the project only
// carries the convertor class that start-up names.
class TkxBatch;
class TkxNode;
class TkxConvertor;

// The per-file report (batch, node); the receiver is bound into the function.
using TkxNodeEvent = std::function<void(TkxBatch* batch, TkxNode* node)>;
// A parameterless notification, the type of a convertor's end report.
using TkxEvent = std::function<void()>;
// The class of which every run creates its convertor threads: (batch, count, onNodeDone).
using TkxConvertorClass = std::function<std::shared_ptr<TkxConvertor>(
    std::shared_ptr<TkxBatch> batch, int count, TkxNodeEvent onNodeDone)>;
