#pragma once

// A convertor that "converts" by writing "converted:" followed by the source's bytes to the
// target, so that every run goes through the real target rules, source handling and chain.

#include "kxBatch.h"
#include "kxConvertor.h"
#include "kxError.h"
#include "kxTestSupport.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TestConvertor : public TkxConvertor {
public:
    using TkxConvertor::TkxConvertor;

    // Shared by every convertor of a test; reset by the fixture.
    static inline std::mutex Mutex;
    static inline std::vector<int> Converted; // node indexes, in the order Convert saw them
    static inline std::function<void(TkxNode*)> BeforeConvert;
    static inline bool MacroAnswer = false;

    static std::shared_ptr<TkxConvertor> Create(std::shared_ptr<TkxBatch> batch, int count,
                                                TkxNodeEvent onNodeDone)
    {
        return std::make_shared<TestConvertor>(std::move(batch), count, std::move(onNodeDone));
    }

    bool HasMacros() override { return MacroAnswer; }

    void Convert(TkxBatch* batch, TkxNode* node) override
    {
        {
            std::lock_guard<std::mutex> guard(Mutex);
            Converted.push_back(node->Index);
        }
        if (BeforeConvert)
            BeforeConvert(node);
        try {
            const QString target = ComputeTarget(batch, node);
            if (target.isEmpty())
                return;
            DeleteTarget(target);
            QFile file(target);
            if (!file.open(QIODevice::WriteOnly) ||
                file.write("converted:" + KxTest::ReadBytes(node->FileName)) < 0)
                throw EKxError(QStringLiteral("cannot write ") + target);
            file.close();
            node->Result = FinishSource(batch, node, target);
            node->State = TkxNode::Success;
            batch->AddSuccess();
        } catch (const EKxError& e) {
            node->Result = e.message();
            node->State = TkxNode::Failure;
            batch->AddFailure(e.message());
        }
    }
};

// Forgets what earlier runs recorded.
inline void UseTestConvertor()
{
    TestConvertor::Converted.clear();
    TestConvertor::BeforeConvert = nullptr;
    TestConvertor::MacroAnswer = false;
}
