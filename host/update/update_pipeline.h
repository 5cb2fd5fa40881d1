#pragma once
// The seam between the scheduler and cache clearing on one side and the game manager's update pipeline
// on the other: the game manager implements IUpdatePipeline, and the callers here find it through the
// facade's "GameManager" registration.

#include <string>
#include <vector>

namespace Corvix {

class IUpdatePipeline {
public:
    virtual ~IUpdatePipeline() = default;
    // Verifies one list (singleURL + subPath + md5File) against dataPath; ends with FinishVerify(key, ...)
    // or leaves the request running when it reports its differences instead of downloading them.
    virtual void VerifyResource(const std::string& singleURL, const std::string& subPath,
                                const std::string& dataPath, const std::string& md5File,
                                const std::string& verifyKey, bool downloadInstantly, bool write_md5) = 0;
    // Verifies one list per sub-folder and downloads every entry; ends with FinishVerify(key, ...).
    virtual void VerifyResources(const std::string& singleURL, const std::vector<std::string>& subPaths,
                                 const std::string& dataPath, const std::string& md5File,
                                 const std::string& verifyKey, bool downloadInstantly, bool write_md5) = 0;
    // Marks the next start-up run as a restart (the Lua state is kept).
    virtual void SetRestart(bool restart) = 0;
    // Runs the start-up steps again from the cache check on.
    virtual void CheckExtractResource() = 0;
};

// The pipeline of the manager registered as "GameManager"; nullptr when none is registered or it does
// not implement the pipeline.
IUpdatePipeline* UpdatePipeline();

}  // namespace Corvix
