#pragma once
// The built-in course: four levels of three lessons, and the record of the lessons the user
// has marked complete, kept in the key-value store and shared by all projects.

#include <string>
#include <string_view>
#include <vector>

#include "state/key_value_store.h"

namespace voltaro {

inline constexpr std::string_view COURSE_PROGRESS_KEY = "circuit-simulator:courseProgress";

struct Lesson {
    std::string id;  // unique within its level
    std::string title;
    std::string objective;
    std::string explanation;
    std::string hint;
};

struct Level {
    std::string id;
    std::string title;
    std::string description;
    std::vector<Lesson> lessons;
};

const std::vector<Level>& courseLevels();
std::size_t courseLessonCount();

// The level id, ":" and the lesson id, as the progress record names a lesson.
std::string lessonKey(const Level& level, const Lesson& lesson);

// The completedLessons of the stored record, in the order they were marked. An absent or
// damaged record (not JSON, not an object, no list) reads as empty; entries that are not
// texts are dropped.
std::vector<std::string> parseCourseProgress(std::string_view stored);
std::vector<std::string> loadCourseProgress(KeyValueStore& kv);
// {"completedLessons": [...]}
std::string serializeCourseProgress(const std::vector<std::string>& completed);
// Ticking appends the key unless it is there; clearing removes every occurrence.
std::vector<std::string> markLesson(std::vector<std::string> completed, const std::string& key,
                                    bool complete);

}  // namespace voltaro
