#pragma once

namespace co2 {

// Raises the soft limit on open descriptors to the hard one. Service
// managers start programs with a soft limit of 1024 whatever the hard limit
// allows, and every relay client is a descriptor.
void RaiseDescriptorLimit();

// One descriptor held back from the start, so that a process whose
// descriptors have all been taken (by clients, say) can still open the file
// it must write on the way out. Release it just before that write.
class DescriptorReserve {
public:
    DescriptorReserve();
    ~DescriptorReserve();
    DescriptorReserve(const DescriptorReserve&) = delete;
    DescriptorReserve& operator=(const DescriptorReserve&) = delete;

    void release();
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

}  // namespace co2
