// Sends a job's events as the chunked NDJSON body of the response, each line flushed as it comes. While the
// inference runs silently the last progress is repeated every 2 s, since the app notices its own abort only
// when a line arrives. A failed write (the client went away) aborts the job.
#pragma once

#include <memory>

namespace httplib {
struct Response;
}

namespace nolt {

class ActiveStreams;
class TranscriptionJob;

void stream_job_events(httplib::Response& res, std::shared_ptr<TranscriptionJob> job, ActiveStreams& streams);

}  // namespace nolt
