// Runs before every test file. Testing-library's own waits (findBy…, waitFor) default to one second, which a
// busy machine can use up on a single render; they get the same limit as `until`.
import { configure } from "@testing-library/react";
import { PATIENCE } from "./waits";

configure({ asyncUtilTimeout: PATIENCE.timeout });
