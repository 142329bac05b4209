/*
 * Checks that RefreshFieldLimits and RefreshTemperatureLimits take new limits from the
 * controller's $LIMITS? replies only when the replies are complete and positive where required,
 * and otherwise keep the values already in InstrumentLimits. A scripted controller answers
 * commands from a table and fails every other command.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "controller/IControllerChannel.h"
#include "measure/LimitsRefresh.h"

namespace vsm::test {
namespace {

// Answers each command from a table; a command not in it fails.
class ScriptedController final : public IControllerChannel {
  public:
    explicit ScriptedController(std::map<std::string, std::string> replies)
        : replies_(std::move(replies)) {}
    // Returns 1 for an unknown command and leaves reply untouched.
    int SendCommand(const std::string& command, std::string& reply) override {
        const auto it = replies_.find(command);
        if (it == replies_.end()) return 1;
        reply = it->second;
        return 0;
    }
    int ReadSystemStatus(int&, int&, int&, int&) override { return 1; }
    bool SequenceRunning(bool byDefault) override { return byDefault; }

  private:
    std::map<std::string, std::string> replies_;
};

TEST(LimitsRefresh, FieldLimitsComeFromSensibleRepliesOnly) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> replies;
        double lowest, highest, step, rateLow, rateHigh;
    };
    // FIELD 1 gives lowest, highest and a third number that must be positive, the step being
    // highest/262144; FIELD 2 gives the rate range, which a zero low rate rejects. Space and comma
    // separators both parse. The defaults seen here are -160000 to 160000, step 0.01 and rates 1
    // to 1000.
    const Case cases[] = {
        {"translated magnet limits",
         {{"$LIMITS? FIELD 1", "-90000 90000 90000"}, {"$LIMITS? FIELD 2", "5 200"}},
         -90000,
         90000,
         90000 / 262144.0,
         5,
         200},
        {"comma replies",
         {{"$LIMITS? FIELD 1", "-30000,30000,1"}, {"$LIMITS? FIELD 2", "2,150"}},
         -30000,
         30000,
         30000 / 262144.0,
         2,
         150},
        {"third number not positive keeps the fields",
         {{"$LIMITS? FIELD 1", "-10 10 0"}, {"$LIMITS? FIELD 2", "0 10"}},
         -160000,
         160000,
         0.01,
         1,
         1000},
        {"missing numbers keep the fields",
         {{"$LIMITS? FIELD 1", "-10"}, {"$LIMITS? FIELD 2", ""}},
         -160000,
         160000,
         0.01,
         1,
         1000},
        {"failed commands keep everything", {}, -160000, 160000, 0.01, 1, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedController controller(c.replies);
        InstrumentLimits limits;
        RefreshFieldLimits(controller, limits);
        EXPECT_DOUBLE_EQ(limits.LowestField, c.lowest);
        EXPECT_DOUBLE_EQ(limits.HighestField, c.highest);
        EXPECT_DOUBLE_EQ(limits.SmallestFieldStep, c.step);
        EXPECT_DOUBLE_EQ(limits.LowestFieldRate, c.rateLow);
        EXPECT_DOUBLE_EQ(limits.HighestFieldRate, c.rateHigh);
        EXPECT_DOUBLE_EQ(limits.HighestTemperature, 400);  // untouched
    }
}

// TEMP 1 gives lowest, highest and step, TEMP 2 the rate range; field limits are left alone.
TEST(LimitsRefresh, TemperatureLimitsFromTheSimulatorsReplies) {
    ScriptedController controller(
        {{"$LIMITS? TEMP 1", "1.9,350,0.001"}, {"$LIMITS? TEMP 2", "0.01,12"}});
    InstrumentLimits limits;
    RefreshTemperatureLimits(controller, limits);
    EXPECT_DOUBLE_EQ(limits.LowestTemperature, 1.9);
    EXPECT_DOUBLE_EQ(limits.HighestTemperature, 350);
    EXPECT_DOUBLE_EQ(limits.LowestTemperatureRate, 0.01);
    EXPECT_DOUBLE_EQ(limits.HighestTemperatureRate, 12);
    EXPECT_DOUBLE_EQ(limits.SmallestTemperatureStep, 0.001);
    EXPECT_DOUBLE_EQ(limits.HighestField, 160000);

    // Negative values in either reply leave the earlier values in place.
    ScriptedController refusing({{"$LIMITS? TEMP 1", "1,2,-1"}, {"$LIMITS? TEMP 2", "-1,3"}});
    RefreshTemperatureLimits(refusing, limits);
    EXPECT_DOUBLE_EQ(limits.HighestTemperature, 350);
    EXPECT_DOUBLE_EQ(limits.HighestTemperatureRate, 12);
}

}  // namespace
}  // namespace vsm::test
