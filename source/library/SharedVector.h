#pragma once

#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <vector>

namespace tarnwick
{
/** A std::vector with the same value semantics whose copies share one buffer
    until one of them is changed: the lists of a track (its notes, markers,
    bands and note groups) are held this way, so that copying a track, a row of
    the track list or the whole document for a save costs a few reference counts
    rather than thousands of allocations.

    Reading goes through the const operations, or through the conversion to
    `const std::vector<T>&`. Every non-const operation first makes the buffer
    this copy's own (copying it when another copy shares it), so a change never
    shows in any other copy. An iterator or reference obtained from a non-const
    operation is valid until the vector is next copied or changed, as with a
    std::vector.

    Thread safety is that of std::shared_ptr: a copy handed to another thread
    may be read there while the owner goes on changing its own copy. */
template <typename T> class SharedVector
{
public:
    using value_type = T;
    using size_type = typename std::vector<T>::size_type;
    using difference_type = typename std::vector<T>::difference_type;
    using reference = T&;
    using const_reference = const T&;
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;

    SharedVector() = default;
    SharedVector (std::vector<T> items) { assign (std::move (items)); }
    SharedVector (std::initializer_list<T> items) { assign (items); }
    template <typename Iterator> SharedVector (Iterator first, Iterator last)
    {
        assign (std::vector<T> (first, last));
    }

    SharedVector& operator= (std::vector<T> items)
    {
        assign (std::move (items));
        return *this;
    }

    SharedVector& operator= (std::initializer_list<T> items)
    {
        assign (items);
        return *this;
    }

    //==============================================================================
    const std::vector<T>& asVector() const noexcept { return shared != nullptr ? *shared : emptyShared(); }
    operator const std::vector<T>&() const noexcept { return asVector(); }

    size_type size() const noexcept { return asVector().size(); }
    bool empty() const noexcept { return asVector().empty(); }
    const_iterator begin() const noexcept { return asVector().begin(); }
    const_iterator end() const noexcept { return asVector().end(); }
    const_iterator cbegin() const noexcept { return asVector().cbegin(); }
    const_iterator cend() const noexcept { return asVector().cend(); }
    const T& operator[] (size_type index) const { return asVector()[index]; }
    const T& at (size_type index) const { return asVector().at (index); }
    const T& front() const { return asVector().front(); }
    const T& back() const { return asVector().back(); }
    const T* data() const noexcept { return asVector().data(); }

    //==============================================================================
    /** The buffer as this copy's own, for any change a std::vector allows. */
    std::vector<T>& edit()
    {
        if (shared == nullptr)
            shared = std::make_shared<std::vector<T>>();
        else if (shared.use_count() > 1)
            shared = std::make_shared<std::vector<T>> (*shared);

        return *shared;
    }

    iterator begin() { return shared != nullptr ? edit().begin() : emptyOwn().begin(); }
    iterator end() { return shared != nullptr ? edit().end() : emptyOwn().end(); }
    T& operator[] (size_type index) { return edit()[index]; }
    T& at (size_type index) { return edit().at (index); }
    T& front() { return edit().front(); }
    T& back() { return edit().back(); }
    T* data() { return edit().data(); }

    void push_back (const T& item) { edit().push_back (item); }
    void push_back (T&& item) { edit().push_back (std::move (item)); }
    template <typename... Args> T& emplace_back (Args&&... args)
    {
        return edit().emplace_back (std::forward<Args> (args)...);
    }
    void pop_back() { edit().pop_back(); }
    void clear() { shared.reset(); }
    void reserve (size_type count) { edit().reserve (count); }
    void resize (size_type count) { edit().resize (count); }

    // Positions are taken as indices before the buffer is made this copy's own,
    // so an iterator from either the shared or the own buffer is fine.
    iterator insert (const_iterator position, const T& item)
    {
        const auto index = indexOf (position);
        return edit().insert (edit().begin() + index, item);
    }

    template <typename Iterator> iterator insert (const_iterator position, Iterator first, Iterator last)
    {
        const auto index = indexOf (position);
        return edit().insert (edit().begin() + index, first, last);
    }

    iterator erase (const_iterator position)
    {
        const auto index = indexOf (position);
        return edit().erase (edit().begin() + index);
    }

    iterator erase (const_iterator first, const_iterator last)
    {
        const auto from = indexOf (first);
        const auto to = indexOf (last);
        auto& items = edit();
        return items.erase (items.begin() + from, items.begin() + to);
    }

    void swap (SharedVector& other) noexcept { shared.swap (other.shared); }

    //==============================================================================
    friend bool operator== (const SharedVector& a, const SharedVector& b)
    {
        return a.shared == b.shared || a.asVector() == b.asVector();
    }

    friend bool operator== (const SharedVector& a, const std::vector<T>& b) { return a.asVector() == b; }

private:
    static const std::vector<T>& emptyShared() noexcept
    {
        static const std::vector<T> nothing;
        return nothing;
    }

    /** Lets a loop over an empty vector allocate nothing; nothing is ever put into it. */
    static std::vector<T>& emptyOwn() noexcept
    {
        static std::vector<T> nothing;
        return nothing;
    }

    difference_type indexOf (const_iterator position) const { return position - asVector().begin(); }

    void assign (std::vector<T> items)
    {
        if (items.empty())
            shared.reset();
        else
            shared = std::make_shared<std::vector<T>> (std::move (items));
    }

    // Built in place: no temporary vector is made and destroyed on the way.
    void assign (std::initializer_list<T> items)
    {
        if (items.size() == 0)
            shared.reset();
        else
            shared = std::make_shared<std::vector<T>> (items);
    }

    /** Null while the vector is empty, so default tracks allocate nothing. */
    std::shared_ptr<std::vector<T>> shared;
};

} // namespace tarnwick
