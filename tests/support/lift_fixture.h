#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "annotate/lift_annotation.h"
#include "base/io/replacing_file.h"
#include "base/source/byte_source.h"
#include "tests/support/scratch_dir.h"

namespace fasplice::testing_support {

// Lifts annotation text written to a scratch folder and reads back what was written.
class LiftFixture : public ScratchDirTest {
 protected:
  struct Lifted {
    std::string lifted;
    std::string unmapped;
    LiftSummary summary;
  };

  Lifted lift_files(const AnnotationLift& request) {
    std::filesystem::remove(path("lifted.out"));  // a new file needs no sync at commit
    std::filesystem::remove(path("lifted.out.unmapped"));
    ReplacingFile lifted = ReplacingFile::create(path("lifted.out"));
    ReplacingFile unmapped = ReplacingFile::create(path("lifted.out.unmapped"));
    Lifted result;
    result.summary = lift_annotation(request, lifted, unmapped);
    lifted.commit();
    unmapped.commit();
    result.lifted = read_file(path("lifted.out"));
    result.unmapped = read_file(path("lifted.out.unmapped"));
    return result;
  }

  // `annotation` or `added` empty: not given. `plan` must outlive the request.
  AnnotationLift request(const EditPlan& plan, const std::string& annotation,
                         const std::string& added = "") {
    AnnotationLift lift{plan};
    if (!annotation.empty()) {
      lift.annotation = open_source(scratch_.write("annotation.in", annotation));
    }
    if (!added.empty()) lift.added_annotation = open_source(scratch_.write("added.in", added));
    return lift;
  }

  // Opened for the rest of the test.
  ByteSource* open_source(const std::string& file) {
    sources_.push_back(open_byte_source(file));
    return sources_.back().get();
  }

  Lifted lift_text(const EditPlan& plan, const std::string& annotation,
                   const std::string& added = "") {
    return lift_files(request(plan, annotation, added));
  }

  // The message of the Error the lift throws; the outputs must then stay unwritten.
  std::string lift_error(const EditPlan& plan, const std::string& annotation,
                         const std::string& added = "") {
    return lift_error(request(plan, annotation, added));
  }
  std::string lift_error(const AnnotationLift& lift) {
    const std::string message = error_of([&] {
      ReplacingFile lifted = ReplacingFile::create(path("lifted.out"));
      ReplacingFile unmapped = ReplacingFile::create(path("lifted.out.unmapped"));
      lift_annotation(lift, lifted, unmapped);
    });
    EXPECT_FALSE(ScratchDir::exists(path("lifted.out")));
    EXPECT_EQ(scratch_.hidden_entry_count(), 0u);
    return message;
  }

 private:
  std::vector<std::unique_ptr<ByteSource>> sources_;
};

}  // namespace fasplice::testing_support
